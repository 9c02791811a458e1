import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useCodeSubmission } from "./use-code-submission";

describe("useCodeSubmission", () => {
  it("drops a second check while the first runs, and is busy only while one runs", async () => {
    const { result } = renderHook(() => useCodeSubmission());
    let finish!: () => void;
    const check = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    let first!: Promise<void>;
    act(() => {
      first = result.current.run(check, () => undefined);
      void result.current.run(check, () => undefined);
    });
    expect(check).toHaveBeenCalledTimes(1);
    expect(result.current.busy).toBe(true);
    await act(async () => {
      finish();
      await first;
    });
    expect(result.current.busy).toBe(false);
    const next = vi.fn(() => Promise.resolve());
    await act(() => result.current.run(next, () => undefined));
    expect(next).toHaveBeenCalledTimes(1);
  });

  it("hands a refused check to the failure handler and accepts the next one", async () => {
    const { result } = renderHook(() => useCodeSubmission());
    const refused = new Error("Incorrect code");
    const onFailure = vi.fn();
    await act(() => result.current.run(() => Promise.reject(refused), onFailure));
    expect(onFailure).toHaveBeenCalledWith(refused);
    expect(result.current.busy).toBe(false);
    const next = vi.fn(() => Promise.resolve());
    await act(() => result.current.run(next, onFailure));
    expect(next).toHaveBeenCalledTimes(1);
  });
});
