import { describe, expect, it } from "vitest";
import { buildAppItemLink, buildWebItemLink, parseAppItemLink } from "./app-item-link";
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

describe("building item links", () => {
  it.each([
    { link: { workspaceId: "w1", itemId: "i1" }, app: "velorn://open/w1/i1", web: "https://api.velorn.test/app/#/open/w1/i1" },
    { link: { workspaceId: "a/b", itemId: "i d?#" }, app: "velorn://open/a%2Fb/i%20d%3F%23", web: "https://api.velorn.test/app/#/open/a%2Fb/i%20d%3F%23" },
    { link: { workspaceId: "é", itemId: "%" }, app: "velorn://open/%C3%A9/%25", web: "https://api.velorn.test/app/#/open/%C3%A9/%25" },
  ])("$app", ({ link, app, web }) => {
    expect(buildAppItemLink(link)).toBe(app);
    expect(buildWebItemLink("https://api.velorn.test", link)).toBe(web);
    expect(buildWebItemLink("https://api.velorn.test/", link)).toBe(web);
    expect(parseAppItemLink(app)).toEqual(link);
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
