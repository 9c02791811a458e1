import { describe, expect, it } from "vitest";
import { EntityId } from "../schemas/fields";
import { newEntityId, uuidV4 } from "./uuid";

describe("UUIDs", () => {
  it("puts the time in the first 48 bits of an entity id, which the schema accepts", () => {
    const ones = (n: number) => new Uint8Array(n).fill(0xff);
    const id = newEntityId(0x0190_a6b2_7c3d, ones);
    expect(id).toBe("0190a6b2-7c3d-7fff-bfff-ffffffffffff");
    expect(EntityId.safeParse(newEntityId()).success).toBe(true);
  });

  it("sets the version and variant bits of a v4 UUID and draws fresh bytes each time", () => {
    expect(uuidV4((n) => new Uint8Array(n))).toBe("00000000-0000-4000-8000-000000000000");
    expect(uuidV4()).not.toBe(uuidV4());
  });
});
