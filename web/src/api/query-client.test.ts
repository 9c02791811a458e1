import { QueryObserver } from "@tanstack/react-query";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createQueryClient } from "./query-client";
import { eventually } from "../test/wait-bound";

afterEach(() => vi.useRealTimers());

describe("the server-data cache", () => {
  it.each(["focus", "visibilitychange"])("fetches stale data again on the window's %s event", async (event) => {
    vi.useFakeTimers();
    const cache = createQueryClient();
    // As the app's provider does.
    cache.mount();
    let fetches = 0;
    const observer = new QueryObserver(cache, { queryKey: ["sessions"], queryFn: async () => ++fetches });
    const stop = observer.subscribe(() => undefined);
    await eventually(() => expect(fetches).toBe(1));
    // Still fresh: coming back changes nothing.
    window.dispatchEvent(new Event(event));
    await vi.advanceTimersByTimeAsync(0);
    expect(fetches).toBe(1);
    await vi.advanceTimersByTimeAsync(11_000);
    window.dispatchEvent(new Event(event));
    await eventually(() => expect(fetches).toBe(2));
    stop();
    cache.unmount();
    cache.clear();
  });
});
