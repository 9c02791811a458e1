import { render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { highlightTerms } from "./highlight-terms";

/** The text with each mark shown in brackets. */
function marked(text: string, terms: string[]): string {
  const { container } = render(<p>{highlightTerms(text, terms)}</p>);
  for (const mark of container.querySelectorAll("mark")) mark.replaceWith(`[${mark.textContent}]`);
  return container.textContent ?? "";
}

describe("highlightTerms", () => {
  it.each([
    ["List users", ["users"], "List [users]"],
    ["Users and USERS", ["users"], "[Users] and [USERS]"],
    ["{{baseUrl}}/users?id=1", ["{{baseurl}}/us", "id"], "[{{baseUrl}}/us]ers?[id]=1"],
    ["a.b.c", ["."], "a[.]b[.]c"],
    ["(x)+[y]", ["(x)+", "[y]"], "[(x)+][[y]]"],
    ["users user", ["u", "users"], "[users] [u]ser"],
    ["nothing here", ["", "zzz"], "nothing here"],
    ["no terms", [], "no terms"],
  ])("%j with %j", (text, terms, expected) => {
    expect(marked(text, terms)).toBe(expected);
  });
});
