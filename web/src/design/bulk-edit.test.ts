import type { KeyValueRow } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { formatBulkEdit, parseBulkEdit } from "./bulk-edit";

const row = (id: string, key: string, value: string, enabled = true, description = ""): KeyValueRow => ({
  id,
  key,
  value,
  description,
  enabled,
});

function idMaker() {
  let next = 1;
  return () => `new-${next++}`;
}

describe("formatBulkEdit", () => {
  it("writes one line per row that has a key or a value, disabled rows behind //", () => {
    expect(formatBulkEdit([row("1", "a", "1"), row("2", "b", "2", false), row("3", "", "")])).toBe("a:1\n//b:2");
    expect(formatBulkEdit([row("1", "", "only-value"), row("2", "k", "")])).toBe(":only-value\nk:");
  });
});

describe("parseBulkEdit", () => {
  it.each([
    { text: "  // x : y ", rows: [{ key: "x", value: "y", enabled: false }] },
    { text: "novalue", rows: [{ key: "novalue", value: "", enabled: true }] },
    { text: "url:http://h:8080/x", rows: [{ key: "url", value: "http://h:8080/x", enabled: true }] },
    { text: "a:1\r\n\r\n   \nb:2\r\n", rows: [{ key: "a", value: "1", enabled: true }, { key: "b", value: "2", enabled: true }] },
    { text: "", rows: [] },
  ])("reads $text", ({ text, rows }) => {
    expect(parseBulkEdit(text, [], idMaker()).rows.map(({ key, value, enabled }) => ({ key, value, enabled }))).toEqual(rows);
  });

  it("keeps the id and description of a row whose key comes back, once per row", () => {
    const previous = [row("kept", "x", "old", true, "the x"), row("gone", "z", "1")];
    const parsed = parseBulkEdit("x:new\nx:again\ny:2", previous, idMaker()).rows;
    expect(parsed).toEqual([
      row("kept", "x", "new", true, "the x"),
      row("new-1", "x", "again"),
      row("new-2", "y", "2"),
    ]);
  });

  it.each([
    { line: `${"k".repeat(1_025)}:v`, refused: "Line 2 was left out: its key is longer than 1,024 characters." },
    { line: `big:${"v".repeat(100_001)}`, refused: "Line 2 was left out: its value is longer than 100,000 characters." },
  ])("leaves out a line one past a bound, says why, and keeps the others", ({ line, refused }) => {
    const parsed = parseBulkEdit(`a:1\n${line}\n//b:2`, [], idMaker());
    expect(parsed.refused).toEqual([refused]);
    expect(parsed.rows.map(({ key, value, enabled }) => ({ key, value, enabled }))).toEqual([
      { key: "a", value: "1", enabled: true },
      { key: "b", value: "2", enabled: false },
    ]);
  });

  it("keeps a line exactly at the bounds", () => {
    const parsed = parseBulkEdit(`${"k".repeat(1_024)}:${"v".repeat(100_000)}`, [], idMaker());
    expect([parsed.refused, parsed.rows.map((row) => [row.key.length, row.value.length])]).toEqual([[], [[1_024, 100_000]]]);
  });

  it("round-trips rows through the text", () => {
    const rows = [row("1", "Accept", "application/json", true, "d1"), row("2", "X-Debug", "on", false, "d2")];
    expect(parseBulkEdit(formatBulkEdit(rows), rows, idMaker())).toEqual({ rows, refused: [] });
  });
});
