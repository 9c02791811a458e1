import { describe, expect, it } from "vitest";
import { SortKey } from "../schemas/fields";
import { isOrderKey, keyAfterAll, keyBeforeAll, keyBetween, SORT_KEY_DIGITS } from "./sort-keys";

const LARGEST_INTEGER = "z" + "z".repeat(26);
const SMALLEST_INTEGER = "A" + "0".repeat(26);

describe("keyBetween", () => {
  it.each([
    [null, null, "a0"],
    ["a0", null, "a1"],
    ["az", null, "b00"],
    ["b00", null, "b01"],
    [null, "a0", "Zz"],
    [null, "Zz", "Zy"],
    [null, "a0V", "a0"],
    ["a0", "a1", "a0V"],
    ["a1", "a0", "a0V"],
    ["a0", "a0V", "a0G"],
    ["a0V", "a1", "a0l"],
    ["Zz", "a0", "ZzV"],
    [LARGEST_INTEGER, null, LARGEST_INTEGER + "V"],
    [null, SMALLEST_INTEGER + "1", SMALLEST_INTEGER + "0V"],
  ])("between %s and %s lies %s", (lower, upper, expected) => {
    expect(keyBetween(lower, upper)).toBe(expected);
  });

  it.each([
    ["1a", "invalid order key head: 1"],
    ["-x", "invalid order key head: -"],
    ["", "invalid order key: "],
    ["a", "invalid order key: a"],
    ["b0", "invalid order key: b0"],
    ["a10", "invalid order key: a10"],
    [SMALLEST_INTEGER, `invalid order key: ${SMALLEST_INTEGER}`],
    ["a0-", "invalid order key: a0-"],
    ["a0é", "invalid order key: a0é"],
  ])("refuses the malformed key %j", (key, message) => {
    expect(() => keyBetween(key, null)).toThrow(message);
    expect(() => keyBetween(null, key)).toThrow(message);
    expect(isOrderKey(key)).toBe(false);
  });

  it.each(["a0", "Zz", "a0V", "b00", LARGEST_INTEGER, SMALLEST_INTEGER + "1"])("takes the well-formed key %s", (key) => {
    expect(isOrderKey(key)).toBe(true);
  });

  it("refuses two equal keys, since nothing lies between them", () => {
    expect(() => keyBetween("a0", "a0")).toThrow("no order key lies between two equal keys: a0");
  });

  it("keeps every key strictly between its neighbours over many insertions", () => {
    // A fixed linear congruential sequence picks insertion points, so the run is reproducible.
    let seed = 12345;
    const next = (bound: number) => {
      seed = (seed * 1103515245 + 12345) % 2 ** 31;
      return seed % bound;
    };
    const keys: string[] = [];
    for (let round = 0; round < 2000; round++) {
      const at = next(keys.length + 1);
      const key = keyBetween(keys[at - 1] ?? null, keys[at] ?? null);
      keys.splice(at, 0, key);
    }
    expect([...keys].sort()).toEqual(keys);
    expect(new Set(keys).size).toBe(keys.length);
    for (const key of keys) expect(SortKey.safeParse(key).success).toBe(true);
  });

  it("uses only the key digits, which already stand in character-code order", () => {
    expect([...SORT_KEY_DIGITS].sort().join("")).toBe(SORT_KEY_DIGITS);
    expect(SORT_KEY_DIGITS).toHaveLength(62);
  });
});

describe("keyAfterAll and keyBeforeAll", () => {
  it.each([
    [[], "a0", "a0"],
    [["a0"], "a1", "Zz"],
    [["a0", "az", "a5"], "b00", "Zz"],
    [["b01", "Zy", "a0V"], "b02", "Zx"],
  ])("for %j give %s after and %s before", (keys, after, before) => {
    expect(keyAfterAll(keys)).toBe(after);
    expect(keyBeforeAll(keys)).toBe(before);
  });
});
