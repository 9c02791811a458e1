import { describe, expect, it, vi } from "vitest";
import { EntityId } from "../schemas/fields";
import { newEntityId, pooledRandomBytes, uuidV4 } from "./uuid";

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

  it("makes thousands of ids from a few draws of the secure source, no two alike", () => {
    const draws = vi.spyOn(globalThis.crypto, "getRandomValues");
    try {
      const ids = new Set(Array.from({ length: 2000 }, () => newEntityId(0)));
      expect(ids.size).toBe(2000);
      expect(draws.mock.calls.length).toBeLessThanOrEqual(20);
    } finally {
      draws.mockRestore();
    }
  });

  it("never hands out a pooled byte twice, and draws a large request straight from the source", () => {
    // The source counts in four-byte words, so each four-byte draw names the place it came from.
    let word = 0;
    const draws = vi.spyOn(globalThis.crypto, "getRandomValues").mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
      const view = new DataView(array!.buffer, array!.byteOffset, array!.byteLength);
      for (let offset = 0; offset + 4 <= view.byteLength; offset += 4) view.setUint32(offset, word++);
      return array;
    });
    try {
      const places = Array.from({ length: 3000 }, () => new DataView(pooledRandomBytes(4).buffer).getUint32(0));
      expect(new Set(places).size).toBe(3000);
      const before = draws.mock.calls.length;
      expect(pooledRandomBytes(1024)).toHaveLength(1024);
      expect(draws.mock.calls.length).toBe(before + 1);
    } finally {
      draws.mockRestore();
    }
  });
});
