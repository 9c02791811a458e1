import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { vi } from "vitest";
import { TooltipProvider } from "./Tooltip";
import { ToastProvider, useToast, type ToastFunction } from "./Toast";

let toast: ToastFunction;
function Capture() {
  toast = useToast();
  return null;
}

function renderToasts() {
  render(
    <TooltipProvider>
      <ToastProvider>
        <Capture />
      </ToastProvider>
    </TooltipProvider>,
  );
}

const shown = () => screen.queryAllByTestId("toast").map((item) => `${item.getAttribute("data-tone")}:${item.textContent}`);

describe("toasts", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("shows at most three, pushing out the oldest", () => {
    renderToasts();
    act(() => {
      toast("one");
      toast("two", "success");
      toast("three", "warning");
    });
    expect(shown()).toEqual(["info:one", "success:two", "warning:three"]);
    act(() => toast("four", "danger"));
    expect(shown()).toEqual(["success:two", "warning:three", "danger:four"]);
  });

  it("closes a toast after 5 s, a danger toast after 8 s", () => {
    renderToasts();
    act(() => {
      toast("saved", "success");
      toast("failed", "danger");
    });
    act(() => vi.advanceTimersByTime(4999));
    expect(shown()).toEqual(["success:saved", "danger:failed"]);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toEqual(["danger:failed"]);
    act(() => vi.advanceTimersByTime(2999));
    expect(shown()).toEqual(["danger:failed"]);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toEqual([]);
  });

  it("closes a toast from its Dismiss button", () => {
    renderToasts();
    act(() => {
      toast("first");
      toast("second");
    });
    fireEvent.click(screen.getAllByRole("button", { name: "Dismiss" })[0]!);
    expect(shown()).toEqual(["info:second"]);
  });

  it("refuses useToast outside its provider", () => {
    expect(() => render(<Capture />)).toThrow("useToast must be used inside <ToastProvider>");
  });
});
