import { describe, expect, it } from "vitest";
import { deepEqual } from "./deep-equal";

describe("deepEqual", () => {
  it.each([
    ["objects with keys in another order", { a: 1, b: { c: [1, 2] } }, { b: { c: [1, 2] }, a: 1 }, true],
    ["an undefined member and a missing one", { a: 1, b: undefined }, { a: 1 }, true],
    ["nested arrays in another order", { list: [1, 2] }, { list: [2, 1] }, false],
    ["an array and an object with index keys", [1], { 0: 1 }, false],
    ["null and an empty object", null, {}, false],
    ["a number and its text", 1, "1", false],
    ["a missing member and a null one", { a: null }, {}, false],
    ["arrays of different lengths", [1, 2], [1, 2, 3], false],
  ])("compares %s", (_case, a, b, equal) => {
    expect(deepEqual(a, b)).toBe(equal);
    expect(deepEqual(b, a)).toBe(equal);
  });
});
