import { describe, expect, it } from "vitest";
import { installFakeHost } from "../test/fake-host";
import { listenForDeepLinks, NEW_URL_EVENT } from "./deep-links";

// The start-up links are handed out once per page, and each test file is one page.
describe("deep links", () => {
  it("gives the start-up links to the first listener only, and new links to every listener", async () => {
    const host = installFakeHost().answer("plugin:deep-link|get_current", () => ["velorn://open/w/i"]);
    const first: string[] = [];
    const second: string[] = [];

    await listenForDeepLinks((url) => first.push(url));
    const stopSecond = await listenForDeepLinks((url) => second.push(url));
    host.emit(NEW_URL_EVENT, ["velorn://open/w/i", "velorn://auth/callback?code=c&state=s"]);
    stopSecond();
    host.emit(NEW_URL_EVENT, ["velorn://late"]);

    // The same URL at start-up and as an event reaches the first listener twice.
    expect(first).toEqual(["velorn://open/w/i", "velorn://open/w/i", "velorn://auth/callback?code=c&state=s", "velorn://late"]);
    expect(second).toEqual(["velorn://open/w/i", "velorn://auth/callback?code=c&state=s"]);
    expect(host.commands()).toEqual(["plugin:deep-link|get_current"]);
  });
});
