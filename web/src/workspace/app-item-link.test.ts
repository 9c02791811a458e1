import { describe, expect, it } from "vitest";
import { parseAppItemLink } from "./app-item-link";
import { PENDING_LINK_KEY, readPendingLink, setPendingLink } from "./pending-link-store";

describe("parseAppItemLink", () => {
  it.each([
    { url: "velorn://open/w1/i1", link: { workspaceId: "w1", itemId: "i1" } },
    { url: "velorn://open/w1/i1/", link: { workspaceId: "w1", itemId: "i1" } },
    { url: "velorn://open/a%2Fb/i%20d", link: { workspaceId: "a/b", itemId: "i d" } },
    { url: "velorn://open/w1", link: null },
    { url: "velorn://open/w1/i1/extra", link: null },
    { url: "velorn://open/w1/i1?x=1", link: null },
    { url: "velorn://open/%E0%A4%A/i1", link: null },
    { url: "https://open/w1/i1", link: null },
    { url: "velorn://auth/callback?code=c&state=s", link: null },
  ])("$url → $link", ({ url, link }) => {
    expect(parseAppItemLink(url)).toEqual(link);
  });
});

describe("pending link", () => {
  it("keeps the link in session storage and forgets it when cleared", () => {
    setPendingLink({ workspaceId: "w", itemId: "i" });
    expect(readPendingLink()).toEqual({ workspaceId: "w", itemId: "i" });
    setPendingLink(null);
    expect(sessionStorage.getItem(PENDING_LINK_KEY)).toBeNull();
  });

  it.each(["{", "null", '{"workspaceId":"w"}', '{"workspaceId":1,"itemId":"i"}'])("reads %s as no link", (stored) => {
    sessionStorage.setItem(PENDING_LINK_KEY, stored);
    expect(readPendingLink()).toBeNull();
  });
});
