import { describe, expect, it } from "vitest";
import { newEntityId } from "../ids/uuid";
import { ShardedMap } from "./sharded-map";

describe("ShardedMap", () => {
  it("holds, finds and forgets entries as a map does", () => {
    const map = new ShardedMap<number>();
    const ids = Array.from({ length: 200 }, () => newEntityId());
    ids.forEach((id, n) => map.set(id, n));
    map.set("", -1);
    for (const id of ids.slice(0, 50)) expect(map.delete(id)).toBe(true);
    expect(map.delete(ids[0]!)).toBe(false);

    expect(map.size).toBe(151);
    expect(map.get(ids[120]!)).toBe(120);
    expect(map.get("")).toBe(-1);
    expect(map.has(ids[10]!)).toBe(false);
    const entries = new Map<string, number>();
    map.forEach((value, key) => entries.set(key, value));
    expect(entries).toEqual(new Map([["", -1], ...ids.slice(50).map((id, n) => [id, n + 50] as const)]));
    map.clear();
    expect(map.size).toBe(0);
  });

  it("spreads ids made one after another over small maps, none holding much more than its share", () => {
    const map = new ShardedMap<true>();
    for (let n = 0; n < 16_000; n++) map.set(newEntityId(), true);
    const shards = (map as unknown as { shards: Map<string, true>[] }).shards;
    expect(shards.length).toBeGreaterThanOrEqual(16);
    for (const shard of shards) expect(shard.size).toBeLessThan((2 * 16_000) / shards.length);
  });
});
