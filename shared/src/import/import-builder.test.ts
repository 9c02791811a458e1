import { describe, expect, it } from "vitest";
import { keyBetween } from "../tree/sort-keys";
import { ImportBuilder } from "./import-builder";

describe("ImportBuilder", () => {
  it("gives siblings strictly increasing keys, starting from the key between two open ends", () => {
    const builder = new ImportBuilder();
    const collection = builder.add("collection", null, { name: "C" })!;
    for (const name of ["R0", "R1", "R2"]) builder.add("request", collection, { name });
    const keys = builder.items.filter((item) => item.parentId === collection).map((item) => item.sortKey);
    expect(builder.items[0]!.sortKey).toBe(keyBetween(null, null));
    expect(keys[0]).toBe(keyBetween(null, null));
    expect([...keys].sort()).toEqual(keys);
    expect(new Set(keys).size).toBe(3);
  });

  it("fills payload defaults and links parents by the new ids", () => {
    const builder = new ImportBuilder();
    const collection = builder.add("collection", null, { name: "  C  " })!;
    const request = builder.add("request", collection, {})!;
    expect(builder.items.map((item) => [item.id, item.parentId])).toEqual([
      [collection, null],
      [request, collection],
    ]);
    expect(builder.items[0]!.payload).toMatchObject({ name: "C", auth: { type: "none" } });
    expect(builder.items[1]!.payload).toMatchObject({ name: "New Request", method: "GET", auth: { type: "inherit" } });
  });

  it.each([
    ["a field path and message", "request", { name: "R", url: "u".repeat(8_193) }, /^Skipped request "label": url .+\.$/],
    ["the collection's own message", "collection", { name: "C", auth: { type: "inherit" } }, 'Skipped collection "label": auth Collections cannot inherit auth.'],
    ["a payload that is no object", "folder", "nope", /^Skipped folder "label": .+\.$/],
  ] as const)("refuses an invalid payload with %s", (_case, type, payload, warning) => {
    const builder = new ImportBuilder();
    expect(builder.add(type, null, payload, "label")).toBeNull();
    expect(builder.items).toEqual([]);
    expect(builder.warnings).toHaveLength(1);
    if (typeof warning === "string") expect(builder.warnings[0]).toBe(warning);
    else expect(builder.warnings[0]).toMatch(warning);
  });

  it.each([
    {
      type: "request" as const,
      payload: {
        name: "R",
        headers: [
          { id: "h1", key: "Accept", value: "*/*" },
          { id: "h2", key: "X-Big", value: "v".repeat(100_001) },
          { id: "h3", key: "X-Note", value: "n", description: "d".repeat(1_025) },
        ],
        body: { mode: "urlencoded", urlencoded: [{ id: "u1", key: "k".repeat(1_025), value: "x" }, { id: "u2", key: "kept", value: "y" }] },
      },
      kept: (payload: any) => [payload.headers.map((row: any) => row.key), payload.body.urlencoded.map((row: any) => row.key)],
      expected: [["Accept"], ["kept"]],
      warnings: [
        'Left out row 2 of headers in "label": its value is longer than 100,000 characters.',
        'Left out row 3 of headers in "label": its description is longer than 1,024 characters.',
        'Left out row 1 of body.urlencoded in "label": its key is longer than 1,024 characters.',
      ],
    },
    {
      type: "environment" as const,
      payload: { name: "E", variables: [{ id: "v1", key: "token", value: "t".repeat(100_001) }, { id: "v2", key: "base", value: "b".repeat(100_000) }] },
      kept: (payload: any) => payload.variables.map((row: any) => [row.key, row.value.length]),
      expected: [["base", 100_000]],
      warnings: ['Left out row 1 of variables in "label": its value is longer than 100,000 characters.'],
    },
  ])("keeps the $type and the rest of its rows, leaving out each row one past a bound with why", ({ type, payload, kept, expected, warnings }) => {
    const builder = new ImportBuilder();
    expect(builder.add(type, null, payload, "label")).not.toBeNull();
    expect(kept(builder.items[0]!.payload)).toEqual(expected);
    expect(builder.warnings).toEqual(warnings);
  });

  it("keeps each warning once, in the order first raised", () => {
    const builder = new ImportBuilder();
    for (const text of ["b", "a", "b", "c", "a"]) builder.warn(text);
    expect(builder.warnings).toEqual(["b", "a", "c"]);
  });

  it("counts folders down from the root and stops nesting at eight", () => {
    const builder = new ImportBuilder();
    let parent = builder.add("collection", null, { name: "C" })!;
    const depths: [number, boolean][] = [[builder.folderDepthUnder(parent), builder.canNestFolder(parent)]];
    for (let level = 1; level <= 8; level++) {
      parent = builder.add("folder", parent, { name: `F${level}` })!;
      depths.push([builder.folderDepthUnder(parent), builder.canNestFolder(parent)]);
    }
    const request = builder.add("request", parent, { name: "Deep" })!;
    expect(depths.map(([depth]) => depth)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8]);
    expect(depths.map(([, can]) => can)).toEqual([true, true, true, true, true, true, true, true, false]);
    expect(builder.folderDepthUnder(request)).toBe(8);
    expect([builder.folderDepthUnder(null), builder.folderDepthUnder("unknown")]).toEqual([0, 0]);
  });
});
