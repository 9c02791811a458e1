import { describe, expect, it } from "vitest";
import { installFakeHost } from "../test/fake-host";
import { listenForDeepLinks, NEW_URL_EVENT } from "./deep-links";

// A page of its own: the first listen of this page meets a host that cannot answer.
describe("deep links when the start-up links cannot be read", () => {
  it("rejects and leaves no subscription when the start-up links cannot be read", async () => {
    const host = installFakeHost().answer("plugin:deep-link|get_current", () => {
      throw "not allowed";
    });
    await expect(listenForDeepLinks(() => {})).rejects.toBe("not allowed");
    expect(host.listenerCount(NEW_URL_EVENT)).toBe(0);
  });
});
