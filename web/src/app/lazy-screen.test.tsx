import { fireEvent, render, screen } from "@testing-library/react";
import { Suspense, useState } from "react";
import { describe, expect, it, vi } from "vitest";
import { RegionBoundary } from "../design/RegionBoundary";
import { lazyScreen, retryFailedScreenLoads } from "./lazy-screen";

const Screen = () => <p>the screen</p>;

function show(LazyScreen: ReturnType<typeof lazyScreen>) {
  return render(
    <Suspense fallback={<p>loading</p>}>
      <LazyScreen />
    </Suspense>,
  );
}

describe("lazyScreen", () => {
  it("loads nothing until shown, and its code once for every showing", async () => {
    const load = vi.fn(async () => ({ Screen }));
    const LazyScreen = lazyScreen(load, "Screen");
    expect(load).not.toHaveBeenCalled();
    const first = show(LazyScreen);
    expect(await screen.findByText("the screen")).toBeTruthy();
    first.unmount();
    show(LazyScreen);
    expect(screen.getByText("the screen")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("shows a screen whose code is in at its first render, without the fallback", async () => {
    const load = vi.fn(async () => ({ Screen }));
    const LazyScreen = lazyScreen(load, "Screen");
    const first = show(LazyScreen);
    expect(await screen.findByText("the screen")).toBeTruthy();
    first.unmount();
    const fallbacks: string[] = [];
    function Fallback() {
      fallbacks.push("loading");
      return <p>loading</p>;
    }
    render(
      <Suspense fallback={<Fallback />}>
        <LazyScreen />
      </Suspense>,
    );
    expect(screen.getByText("the screen")).toBeTruthy();
    expect(fallbacks).toEqual([]);
  });

  it("keeps a screen that was shown before its code came mounted when it renders again", async () => {
    const Counter = () => {
      const [count, setCount] = useState(0);
      return <button onClick={() => setCount(count + 1)}>{`count ${count}`}</button>;
    };
    const LazyScreen = lazyScreen(async () => ({ Counter }), "Counter");
    function Page({ round }: { round: number }) {
      return (
        <Suspense fallback={<p>loading</p>}>
          <p>{`round ${round}`}</p>
          <LazyScreen />
        </Suspense>
      );
    }
    const { rerender } = render(<Page round={1} />);
    fireEvent.click(await screen.findByText("count 0"));
    rerender(<Page round={2} />);
    expect(screen.getByText("round 2")).toBeTruthy();
    expect(screen.getByText("count 1")).toBeTruthy();
  });

  it("loads its code again on Reload after a load that failed", async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error("Importing a module script failed.")).mockResolvedValue({ Screen });
    const LazyScreen = lazyScreen(load, "Screen");
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <RegionBoundary region="This screen" onReload={retryFailedScreenLoads}>
        <Suspense fallback={<p>loading</p>}>
          <LazyScreen />
        </Suspense>
      </RegionBoundary>,
    );
    expect((await screen.findByTestId("region-failed")).textContent).toContain("Importing a module script failed.");
    fireEvent.click(screen.getByTestId("region-reload"));
    expect(await screen.findByText("the screen")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
