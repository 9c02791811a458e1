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
    ["a field path and message", "request", { name: "R", headers: [{ id: "h", description: "d".repeat(1025) }] }, /^Skipped request "label": headers\.0\.description .+\.$/],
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
