import * as shared from "@velorn/shared";
import type { WorkspaceItem } from "@velorn/shared";
import { describe, expect, it, vi } from "vitest";
import { ItemMap, type Sibling } from "./item-map";
import { LocalEdits } from "./local-edits";

vi.mock("@velorn/shared", async (original) => {
  const actual = await original<typeof shared>();
  return { ...actual, compareSiblings: vi.fn(actual.compareSiblings) };
});

const item = (id: string, fields: Partial<WorkspaceItem>) =>
  ({ id, type: "request", parentId: "f1", sortKey: "a0", deleted: false, version: 1, seq: 1, ...fields }) as WorkspaceItem;

describe("ItemMap.lastSiblingOf", () => {
  it("names the last of the ordered siblings through any sequence of adds, moves, re-keys and deletes", () => {
    const keys = ["a0", "a1", "a2", "a3", "a1V", "Zz", "a0"];
    const places: Sibling[] = [
      { type: "request", parentId: "f1" },
      { type: "request", parentId: "f2" },
      { type: "collection", parentId: null },
      { type: "environment", parentId: null },
    ];
    for (let seed = 1; seed <= 200; seed++) {
      // A fixed linear congruential sequence per seed, so a failing seed replays as it failed.
      let state = seed;
      const next = (bound: number) => {
        state = (state * 1103515245 + 12345) % 2 ** 31;
        return state % bound;
      };
      const map = new ItemMap();
      const schedule: string[] = [];
      for (let step = 0; step < 200; step++) {
        const id = `i${next(6)}`;
        const place = places[next(2) === 0 ? 0 : next(places.length)]!;
        const pick = next(10);
        if (pick < 7) {
          const fields = { ...place, sortKey: keys[next(keys.length)]!, deleted: pick === 6 };
          schedule.push(`set ${id} ${JSON.stringify(fields)}`);
          map.set(item(id, fields));
        } else if (pick < 8) {
          schedule.push(`drop ${id}`);
          map.delete(id);
        } else {
          const look = places[next(places.length)]!;
          expect(map.lastSiblingOf(look), `seed ${seed}: ${schedule.join("; ")}`).toBe(map.siblingsOf(look).at(-1));
        }
      }
      for (const look of places) expect(map.lastSiblingOf(look), `seed ${seed}: ${schedule.join("; ")}`).toBe(map.siblingsOf(look).at(-1));
    }
  });

  it("lets requests be appended to a large folder without ordering the folder for each", () => {
    const map = new ItemMap();
    let clock = 1_700_000_000_000;
    const edits = new LocalEdits("w1", "u1", map, new Set(), () => clock++);
    const folder = edits.createItem("collection", null, { name: "Big" })!;
    const compared = vi.mocked(shared.compareSiblings);
    compared.mockClear();
    const count = 2_000;
    for (let n = 0; n < count; n++) edits.createRequest(folder.id, { name: `r${n}` });
    // Each append compares the new request with the last one once; ordering the folder would be n log n each.
    expect(compared.mock.calls.length).toBeLessThanOrEqual(2 * count);
    const keys = map.orderedChildren(folder.id).map((each) => each.payload && (each.payload as { name: string }).name);
    expect(keys).toEqual(Array.from({ length: count }, (_, n) => `r${n}`));
  });
});
