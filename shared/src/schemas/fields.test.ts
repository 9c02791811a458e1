import { describe, expect, it } from "vitest";
import type { z } from "zod";
import { EntityId, IsoDateTime, ItemName, SortKey } from "./fields";

function firstMessage(schema: z.ZodType, value: unknown): string | undefined {
  return schema.safeParse(value).error?.issues[0]?.message;
}

describe("EntityId", () => {
  it.each([
    ["0190a6b2-7c3d-7e4f-8a5b-6c7d8e9f0a1b", true],
    ["0190a6b2-7c3d-7e4f-bfff-6c7d8e9f0a1b", true],
    ["0190A6B2-7C3D-7E4F-8A5B-6C7D8E9F0A1B", false],
    ["0190a6b2-7c3d-4e4f-8a5b-6c7d8e9f0a1b", false],
    ["0190a6b2-7c3d-7e4f-ca5b-6c7d8e9f0a1b", false],
    ["0190a6b27c3d7e4f8a5b6c7d8e9f0a1b", false],
    ["", false],
  ])("%j valid: %s", (id, valid) => {
    expect(EntityId.safeParse(id).success).toBe(valid);
    if (!valid) expect(firstMessage(EntityId, id)).toBe("Invalid id");
  });
});

describe("IsoDateTime", () => {
  it.each([
    ["2024-02-29T23:59:59.123456+05:30", true],
    ["2025-06-01T00:00:00Z", true],
    ["2025-06-01T00:00:00.5-23:00", true],
    ["2000-02-29T12:00:00Z", true],
    ["2023-02-29T12:00:00Z", false],
    ["1900-02-29T12:00:00Z", false],
    ["2025-04-31T12:00:00Z", false],
    ["2025-06-01T12:00Z", false],
    ["2025-06-01T12:00:00z", false],
    ["2025-06-01t12:00:00Z", false],
    ["2025-06-01T24:00:00Z", false],
    ["2025-06-01T12:60:00Z", false],
    ["2025-06-01T12:00:60Z", false],
    ["2025-06-01T12:00:00+24:00", false],
    ["2025-06-01T12:00:00+0530", false],
    ["2025-06-01T12:00:00", false],
    ["2025-06-01T12:00:00.Z", false],
  ])("%j valid: %s", (text, valid) => {
    expect(IsoDateTime.safeParse(text).success).toBe(valid);
  });
});

describe("SortKey", () => {
  it.each([
    ["a0", true],
    ["Z", true],
    ["0".repeat(64), true],
    ["a".repeat(65), false],
    ["", false],
    ["a0-", false],
    ["a 0", false],
  ])("%j valid: %s", (key, valid) => {
    expect(SortKey.safeParse(key).success).toBe(valid);
    if (!valid) expect(firstMessage(SortKey, key)).toBe("Invalid sort key");
  });
});

describe("ItemName", () => {
  it.each([
    ["  Orders  ", "Orders"],
    ["\tx\n", "x"],
    [" " + "n".repeat(200) + " ", "n".repeat(200)],
  ])("trims %j before checking its length", (name, expected) => {
    expect(ItemName.parse(name)).toBe(expected);
  });

  it.each([["   "], [""], ["n".repeat(201)], [null], [42]])("refuses %j", (name) => {
    expect(ItemName.safeParse(name).success).toBe(false);
  });
});
