import { describe, expect, it, vi } from "vitest";
import { installFakeHost } from "../test/fake-host";
import { listenForDeepLinks, NEW_URL_EVENT } from "./deep-links";

// A page of its own: the first listen of this page meets a host that cannot answer.
describe("deep links when the start-up links cannot be read", () => {
  it("keeps listening, so that a link arriving later still reaches the page", async () => {
    const host = installFakeHost().answer("plugin:deep-link|get_current", () => {
      throw "not allowed";
    });
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const received: string[] = [];
    const stop = await listenForDeepLinks((url) => received.push(url));
    expect(host.listenerCount(NEW_URL_EVENT)).toBe(1);
    expect(warn).toHaveBeenCalledOnce();

    host.emit(NEW_URL_EVENT, ["velorn://auth/callback?code=c&state=s"]);
    expect(received).toEqual(["velorn://auth/callback?code=c&state=s"]);
    stop();
    expect(host.listenerCount(NEW_URL_EVENT)).toBe(0);
  });
});
