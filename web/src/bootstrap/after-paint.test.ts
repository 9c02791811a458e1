import { describe, expect, it, vi } from "vitest";
import { afterNextPaint } from "./after-paint";

const nextTask = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("afterNextPaint", () => {
  it("waits for the next frame and then for the task after it, the frame's painting", async () => {
    const frames: FrameRequestCallback[] = [];
    vi.spyOn(window, "requestAnimationFrame").mockImplementation((callback) => frames.push(callback));
    const then = vi.fn();
    afterNextPaint(then);
    // Neither a task nor the frame callback alone is enough: painting follows the frame callback.
    await nextTask();
    expect(then).not.toHaveBeenCalled();
    expect(frames).toHaveLength(1);
    frames[0]?.(performance.now());
    expect(then).not.toHaveBeenCalled();
    await nextTask();
    expect(then).toHaveBeenCalledTimes(1);
  });

  it("calls at once on a hidden page, which paints no frames", () => {
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    const frame = vi.spyOn(window, "requestAnimationFrame");
    const then = vi.fn();
    afterNextPaint(then);
    expect(then).toHaveBeenCalledTimes(1);
    expect(frame).not.toHaveBeenCalled();
  });
});
