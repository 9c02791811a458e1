// Midnight is found on the calendar of Berlin, whose last Sundays of March and October last 23 and 25 hours.
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { inTimeZone } from "../test/time-zone";
import { localDayKey } from "./history-days";
import { nextLocalMidnight, useLocalDay } from "./use-local-day";

inTimeZone("Europe/Berlin");
afterEach(() => vi.useRealTimers());

describe("nextLocalMidnight", () => {
  it.each([
    ["an ordinary day", "2026-06-10T09:30:00+02:00", "2026-06-11T00:00:00+02:00"],
    ["the 23-hour day of the spring change", "2026-03-29T01:30:00+01:00", "2026-03-30T00:00:00+02:00"],
    ["the 25-hour day of the autumn change", "2026-10-25T01:30:00+02:00", "2026-10-26T00:00:00+01:00"],
    ["a moment exactly at midnight", "2026-06-10T00:00:00+02:00", "2026-06-11T00:00:00+02:00"],
  ])("ends %s at the next calendar midnight", (_what, moment, midnight) => {
    expect(nextLocalMidnight(Date.parse(moment))).toBe(Date.parse(midnight));
  });
});

describe("useLocalDay", () => {
  it("moves on to the new day at local midnight, and not before", () => {
    vi.useFakeTimers({ toFake: ["Date", "setTimeout", "clearTimeout"] });
    vi.setSystemTime(new Date(2026, 9, 24, 23, 59, 0));
    const { result } = renderHook(() => useLocalDay());
    expect(localDayKey(result.current)).toBe("2026-10-24");
    act(() => vi.advanceTimersByTime(59_000));
    expect(localDayKey(result.current)).toBe("2026-10-24");
    act(() => vi.advanceTimersByTime(1_000));
    expect(localDayKey(result.current)).toBe("2026-10-25");
    // The next change comes a whole 25-hour day later.
    act(() => vi.advanceTimersByTime(24 * 3_600_000));
    expect(localDayKey(result.current)).toBe("2026-10-25");
    act(() => vi.advanceTimersByTime(3_600_000));
    expect(localDayKey(result.current)).toBe("2026-10-26");
  });
});
