import { render, screen } from "@testing-library/react";
import { Suspense } from "react";
import { describe, expect, it, vi } from "vitest";
import { lazyScreen } from "./lazy-screen";

const Screen = () => <p>the screen</p>;

function show(LazyScreen: ReturnType<typeof lazyScreen>) {
  render(
    <Suspense fallback={<p>loading</p>}>
      <LazyScreen />
    </Suspense>,
  );
}

describe("lazyScreen", () => {
  it("loads nothing until shown or preloaded", () => {
    const load = vi.fn(async () => ({ Screen }));
    lazyScreen(load, "Screen");
    expect(load).not.toHaveBeenCalled();
  });

  it("shows a preloaded screen from the code already loading, loading it once", async () => {
    const load = vi.fn(async () => ({ Screen }));
    const LazyScreen = lazyScreen(load, "Screen");
    LazyScreen.preload();
    LazyScreen.preload();
    expect(load).toHaveBeenCalledTimes(1);
    show(LazyScreen);
    expect(await screen.findByText("the screen")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("loads again when showing a screen whose preload failed", async () => {
    const load = vi.fn().mockRejectedValueOnce(new Error("chunk missing")).mockResolvedValue({ Screen });
    const LazyScreen = lazyScreen(load, "Screen");
    LazyScreen.preload();
    await vi.waitFor(() => expect(load).toHaveBeenCalledTimes(1));
    await new Promise((resolve) => setTimeout(resolve, 0));
    show(LazyScreen);
    expect(await screen.findByText("the screen")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
