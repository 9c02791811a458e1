import { describe, expect, it } from "vitest";
import { failureOf } from "../crypto/testing/expect-failure";
import { EntityId } from "../schemas/fields";
import { ImportError } from "./import-error";
import { importNativeExport } from "./native-import";
import { detectImportFormat } from "./detect-format";
import { runImport } from "./run-import";

type Entry = [id: string, type: string, parentId: string | null, sortKey: string, payload?: unknown];

function exportOf(entries: Entry[], extra: Record<string, unknown> = {}) {
  return {
    format: "velorn",
    version: 1,
    exportedAt: "2026-05-01T12:00:00.000Z",
    appVersion: "1.0.0",
    scope: "collection",
    name: "",
    items: entries.map(([id, type, parentId, sortKey, payload]) => ({ id, type, parentId, sortKey, payload: payload ?? { name: id, request: {}, response: { status: 200 } } })),
    ...extra,
  };
}

const namesOf = (result: { items: { payload: { name: string } }[] }) => result.items.map((item) => item.payload.name);

describe("importNativeExport", () => {
  it("orders by sort key under each parent, keeps the file's keys and gives every item a fresh id", () => {
    const result = importNativeExport(
      exportOf([
        ["r2", "request", "c", "a2"],
        ["c", "collection", null, "a0"],
        ["r1", "request", "c", "a1"],
        ["e", "example", "r1", "a0"],
        ["f", "folder", "c", "a0"],
        ["r3", "request", "f", "a0"],
      ]),
    );
    expect(namesOf(result)).toEqual(["c", "f", "r3", "r1", "e", "r2"]);
    expect(result.items.map((item) => item.sortKey)).toEqual(["a0", "a0", "a0", "a1", "a0", "a2"]);
    const ids = new Map(result.items.map((item) => [(item.payload as { name: string }).name, item.id]));
    for (const item of result.items) expect(EntityId.safeParse(item.id).success).toBe(true);
    expect(result.items.map((item) => item.parentId)).toEqual([null, ids.get("c"), ids.get("f"), ids.get("c"), ids.get("r1"), ids.get("c")]);
    expect(result).toMatchObject({ kind: "collection", name: "c", warnings: [] });
  });

  it("skips misplaced items and orphans with everything below them, and says so", () => {
    const result = importNativeExport(
      exportOf([
        ["c", "collection", null, "a0"],
        ["top", "request", null, "a1"],
        ["f", "folder", "c", "a0"],
        ["bad-example", "example", "f", "a0"],
        ["orphan", "folder", "missing", "a0"],
        ["under-orphan", "request", "orphan", "a0"],
        ["loop1", "folder", "loop2", "a0"],
        ["loop2", "folder", "loop1", "a0"],
        ["ok", "request", "f", "a1"],
      ]),
    );
    expect(namesOf(result)).toEqual(["c", "f", "ok"]);
    expect(result.warnings).toEqual([
      "4 item(s) without their parent were skipped.",
      "Items in an impossible place (e.g. a request at the top level) were skipped.",
    ]);
  });

  it("skips folders nested more than eight deep and items that fail validation", () => {
    const chain: Entry[] = [["c", "collection", null, "a0"]];
    for (let level = 1; level <= 9; level++) chain.push([`f${level}`, "folder", level === 1 ? "c" : `f${level - 1}`, "a0"]);
    chain.push(["deep", "request", "f9", "a0"], ["invalid", "request", "c", "a1", { name: "" }], ["in-f8", "request", "f8", "a0"]);
    const result = importNativeExport(exportOf(chain));
    expect(namesOf(result)).toEqual(["c", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "in-f8"]);
    expect(result.warnings).toEqual([
      "Folders nested more than 8 deep were skipped.",
      "Items in an impossible place (e.g. a request at the top level) were skipped.",
      "Items that failed validation were skipped.",
    ]);
  });

  it("keeps an item with a row over a bound, leaving out only that row and saying why", () => {
    const headers = [
      { id: "h1", key: "X-Big", value: "v".repeat(100_001) },
      { id: "h2", key: "Accept", value: "*/*" },
    ];
    const result = importNativeExport(exportOf([["c", "collection", null, "a0"], ["r", "request", "c", "a0", { name: "List orders", headers }]]));
    expect(namesOf(result)).toEqual(["c", "List orders"]);
    expect((result.items[1]!.payload as { headers: { key: string }[] }).headers.map((row) => row.key)).toEqual(["Accept"]);
    expect(result.warnings).toEqual(['Left out row 1 of headers in "List orders": its value is longer than 100,000 characters.']);
  });

  it("reads ids such as __proto__, constructor and hasOwnProperty as plain data", () => {
    const result = importNativeExport(
      exportOf([
        ["__proto__", "collection", null, "a0"],
        ["constructor", "folder", "__proto__", "a0"],
        ["hasOwnProperty", "request", "constructor", "a0"],
        ["toString", "request", "valueOf", "a1"],
      ]),
    );
    expect(namesOf(result)).toEqual(["__proto__", "constructor", "hasOwnProperty"]);
    expect(result.warnings).toEqual(["1 item(s) without their parent were skipped."]);
  });

  it("names workspace and environment exports", () => {
    const environment = exportOf([["env", "environment", null, "a0", { name: "Staging" }]]);
    expect(importNativeExport(environment)).toMatchObject({ kind: "environment", name: "Staging" });
    const workspace = exportOf([["c", "collection", null, "a0"]], { scope: "workspace", name: "  " });
    expect(importNativeExport(workspace)).toMatchObject({ kind: "workspace", name: "Imported workspace" });
  });

  it.each([
    ["an empty export", exportOf([]), "The export is empty."],
    ["an export of nothing importable", exportOf([["r", "request", null, "a0"]]), "Items in an impossible place (e.g. a request at the top level) were skipped."],
    ["a sealed export", { format: "velorn", encrypted: true }, "This export is encrypted."],
    ["another version", { ...exportOf([]), version: 2 }, "Not a valid Velorn export (version 1)."],
    ["an item without a type", { ...exportOf([]), items: [{ id: "x", parentId: null, sortKey: "a0" }] }, "Not a valid Velorn export (version 1)."],
  ])("refuses %s", (_case, doc, message) => {
    const error = failureOf(() => importNativeExport(doc));
    expect(error).toBeInstanceOf(ImportError);
    expect(error.message).toBe(message);
  });

  it("is reached through detection, while a sealed export asks for its passphrase", () => {
    const text = JSON.stringify(exportOf([["c", "collection", null, "a0"]]));
    expect(namesOf(runImport(detectImportFormat(text)))).toEqual(["c"]);
    const sealed = detectImportFormat(JSON.stringify({ format: "velorn", version: 1, encrypted: true }));
    expect(() => runImport(sealed)).toThrow(new ImportError("This export is encrypted: enter its passphrase."));
  });
});
