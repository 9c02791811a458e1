import { describe, expect, it } from "vitest";
import type { KeyValueRow } from "../schemas/rows";
import { fillPathVariables, paramsFromUrl, pathVariableNames, splitUrl, syncPathVariables, urlWithParams } from "./url-parts";

const row = (id: string, key: string, value = "", enabled = true, description = ""): KeyValueRow => ({
  id,
  key,
  value,
  description,
  enabled,
});

describe("splitUrl", () => {
  it.each([
    ["http://h/p?a=1#f?x", { base: "http://h/p", query: "a=1", fragment: "f?x" }],
    ["http://h/p#f?a=1", { base: "http://h/p", query: null, fragment: "f?a=1" }],
    ["http://h/p?", { base: "http://h/p", query: "", fragment: null }],
    ["h/p?a?b", { base: "h/p", query: "a?b", fragment: null }],
  ])("%s", (url, parts) => expect(splitUrl(url)).toEqual(parts));
});

describe("path variables", () => {
  it.each([
    ["http://host:8080/users/:id/:id", ["id"]],
    ["host:8080/:a/x/:b_2.json?c=:q#:f", ["a", "b_2"]],
    ["HTTPS://h/:x/:y-z/:", ["x", "y"]],
    ["http://h?x=/:q", []],
    ["{{base}}/:id", ["id"]],
    ["no-path:9", []],
  ])("of %s", (url, names) => expect(pathVariableNames(url)).toEqual(names));

  it("keeps one row per name: the last existing one, or a new blank row", () => {
    const rows = [row("1", "id", "first"), row("2", "gone"), row("3", "id", "last", false)];
    const synced = syncPathVariables("http://h/:org/:id/:org", rows);
    expect(synced).toEqual([
      { id: expect.stringMatching(/^[0-9a-f-]{36}$/), key: "org", value: "", description: "", enabled: true },
      rows[2],
    ]);
  });

  it.each([
    ["fills every segment of a name, never the port", "http://host:8080/users/:id/:id", [row("1", "id", "7")], true, "http://host:8080/users/7/7"],
    ["encodes values and keeps the rest of the segment", "http://h/:user.json", [row("1", "user", "a b")], true, "http://h/a%20b.json"],
    ["inserts values as they are without encoding", "http://h/:user.json", [row("1", "user", "a b/c")], false, "http://h/a b/c.json"],
    ["encodes as UTF-8, keeping -_.!~*'()", "http://h/:v", [row("1", "v", "é/?-_.!~*'()")], true, "http://h/%C3%A9%2F%3F-_.!~*'()"],
    ["uses disabled rows and the last row of a key", "http://h/:v", [row("1", "v", "a"), row("2", "v", "b", false)], true, "http://h/b"],
    ["leaves names without rows, the query and the fragment", "http://h/:v/:w?x=:v#:v", [row("1", "v", "1")], true, "http://h/1/:w?x=:v#:v"],
  ])("%s", (_name, url, rows, encode, filled) => {
    expect(fillPathVariables(url, rows, encode)).toBe(filled);
  });
});

describe("query parameters and the URL", () => {
  it("reads the query into rows that keep the ids of the enabled rows, then the disabled rows", () => {
    const rows = [row("1", "old", "x", true, "kept"), row("2", "off", "y", false), row("3", "b", "z")];
    const result = paramsFromUrl("http://h/?a=1&&b&c=d=e#frag", rows);
    expect(result).toEqual([
      row("1", "a", "1", true, "kept"),
      row("3", "b", ""),
      { id: expect.stringMatching(/^[0-9a-f-]{36}$/), key: "c", value: "d=e", description: "", enabled: true },
      rows[1],
    ]);
    expect(paramsFromUrl("http://h/%20?q=%41", [])).toMatchObject([{ key: "q", value: "%41" }]);
  });

  it("keeps a row the typed URL leaves as it was, so that the table drawing it can leave it alone", () => {
    const rows = [row("1", "a", "1", true, "kept"), row("2", "b", "2")];
    const result = paramsFromUrl("http://h/longer-path?a=1&b=22", rows);
    expect(result[0]).toBe(rows[0]);
    expect(result[1]).toEqual(row("2", "b", "22"));
  });

  it.each([
    ["writes enabled rows with a key or value", "http://h/p?old#f", [row("1", "a", "1"), row("2", "b"), row("3", "", ""), row("4", "", "v"), row("5", "x", "y", false)], "http://h/p?a=1&b&=v#f"],
    ["drops the ? when no row is left", "http://h/p?a=1", [row("1", "a", "1", false)], "http://h/p"],
  ])("%s", (_name, url, rows, expected) => {
    expect(urlWithParams(url, rows)).toBe(expected);
  });

  it.each(["http://h/p?a=1&b=2#f", "http://h/p?a=&b", "{{base}}/x?q={{v}}&r", "http://h/?a=1&&b"])(
    "round-trips %s through its rows",
    (url) => {
      const rows = paramsFromUrl(url, []);
      const rewritten = urlWithParams(url, rows);
      expect(paramsFromUrl(rewritten, rows)).toEqual(rows);
      expect(urlWithParams(rewritten, rows)).toBe(rewritten);
    },
  );

  it("turns a= into a once the rows are edited", () => {
    expect(urlWithParams("http://h/?a=", paramsFromUrl("http://h/?a=", []))).toBe("http://h/?a");
  });
});
