import { describe, expect, it } from "vitest";
import { fitUrl } from "./fit-url";

describe("fitUrl", () => {
  it.each([
    ["drops the scheme when the rest fits", "http://127.0.0.1:4201/pets", 40, "127.0.0.1:4201/pets"],
    ["drops any scheme", "wss://echo.test/live", 40, "echo.test/live"],
    ["keeps the path whole and cuts the host in its middle", "http://127.0.0.1:4201/pets/12", 16, "127.…201/pets/12"],
    ["keeps the query with the path", "https://api.example.com/search?q=cat", 22, "api.….com/search?q=cat"],
    ["cuts a host with no path", "https://api.example.com", 9, "api.….com"],
    ["leaves a path too long for any host after a bare ellipsis", "http://127.0.0.1:4201/inventory/items", 12, "…/inventory/items"],
    ["keeps an exact fit as it is", "http://a.test/x", 8, "a.test/x"],
  ])("%s", (_case, url, columns, shown) => {
    expect(fitUrl(url, columns)).toBe(shown);
    if (!shown.startsWith("…/")) expect(shown.length).toBeLessThanOrEqual(columns);
  });
});
