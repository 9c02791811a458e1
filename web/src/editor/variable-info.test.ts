import { createVariableLookup } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { completeVariableReference, describeVariable, openReferenceAt, variableSuggestions } from "./variable-info";

const lookup = createVariableLookup({
  environment: [
    { key: "baseUrl", value: "https://api.test" },
    { key: "token", value: "s3cret", secret: true },
  ],
  globals: [
    { key: "$guid", value: "fixed" },
    { key: "BASEPATH", value: "/v1" },
  ],
});

describe("openReferenceAt", () => {
  it.each([
    ["an open reference", "GET {{ba", 8, { from: 6, query: "ba" }],
    ["just the braces", "{{", 2, { from: 2, query: "" }],
    ["the caret inside a closed reference", "{{baseUrl}}/x", 5, { from: 2, query: "bas" }],
    ["a reference already closed before the caret", "{{a}} b", 7, null],
    ["no braces", "plain", 5, null],
    ["a line break after the braces", "{{a\nb", 5, null],
    ["a stray brace in the query", "{{a{b", 5, null],
  ])("%s", (_case, text, caret, expected) => {
    expect(openReferenceAt(text, caret)).toEqual(expected);
  });
});

describe("completeVariableReference", () => {
  it.each([
    ["completes an open reference", "{{ba", 2, 4, "baseUrl", "{{baseUrl}}", 11],
    ["replaces the rest of a reference being edited", "x {{bafoo}} y", 4, 6, "baseUrl", "x {{baseUrl}} y", 13],
    ["keeps text that is not part of the reference", "{{ba next}}", 2, 4, "baseUrl", "{{baseUrl}} next}}", 11],
  ])("%s", (_case, text, from, caret, name, expectedText, expectedCaret) => {
    expect(completeVariableReference(text, from, caret, name)).toEqual({ text: expectedText, caret: expectedCaret });
  });
});

describe("variableSuggestions", () => {
  it("lists the scopes' variables first, then dynamic ones not already defined", () => {
    const all = variableSuggestions(lookup, "");
    expect(all.slice(0, 4).map((entry) => [entry.name, entry.scopeLabel])).toEqual([
      ["baseUrl", "Environment"],
      ["token", "Environment"],
      ["$guid", "Global"],
      ["BASEPATH", "Global"],
    ]);
    const dynamic = all.slice(4);
    expect(dynamic.length).toBeGreaterThan(0);
    expect(dynamic.every((entry) => entry.scope === "dynamic" && entry.scopeLabel === "Dynamic")).toBe(true);
    expect(dynamic.map((entry) => entry.name)).toContain("$timestamp");
    // Defined in a scope, a dynamic name is listed once, with that scope.
    expect(all.filter((entry) => entry.name === "$guid")).toEqual([{ name: "$guid", scope: "global", scopeLabel: "Global" }]);
  });

  it("filters by the trimmed query in lower case", () => {
    expect(variableSuggestions(lookup, "  BaSe ").map((entry) => entry.name)).toEqual(["baseUrl", "BASEPATH"]);
  });
});

describe("describeVariable", () => {
  it("tells a scope's variable, a dynamic one and a missing one apart", () => {
    expect(describeVariable("token", lookup)).toMatchObject({ kind: "user", scopeLabel: "Environment", secret: true, value: "s3cret" });
    expect(describeVariable("$timestamp", lookup)).toMatchObject({ kind: "dynamic", scopeLabel: "Dynamic" });
    expect(describeVariable("nope", lookup)).toEqual({ kind: "missing", name: "nope" });
  });
});
