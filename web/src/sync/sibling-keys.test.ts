import { compareSiblings, isOrderKey, keyBetween, type WorkspaceItem } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { MAX_SORT_KEY_LENGTH, placeAt, placeAtEnd } from "./sibling-keys";

const sibling = (id: string, sortKey: string) => ({ id, sortKey }) as WorkspaceItem;

/** The siblings (given in sibling order) with the new item "new" placed, in the order every device sorts them. */
function orderAfter(siblings: WorkspaceItem[], index: number): { order: string[]; placed: string[] } {
  const { key, rekeyed } = placeAt(siblings, index);
  const moved = new Map(rekeyed.map(({ item, sortKey }) => [item.id, sortKey]));
  const all = [...siblings.map((each) => ({ id: each.id, sortKey: moved.get(each.id) ?? each.sortKey })), { id: "new", sortKey: key }];
  return { order: all.sort(compareSiblings).map((each) => each.id), placed: [key, ...moved.values()] };
}

const expected = (siblings: WorkspaceItem[], index: number) => [...siblings.slice(0, index).map((each) => each.id), "new", ...siblings.slice(index).map((each) => each.id)];

describe("placeAt", () => {
  it.each([
    ["between two siblings of one key (two devices appended before pulling)", [sibling("x", "a1"), sibling("y", "a1")], 1],
    ["between the first two of three equal keys", [sibling("x", "a1"), sibling("y", "a1"), sibling("z", "a1")], 1],
    ["after a key that is too short for its head", [sibling("x", "a0"), sibling("y", "b")], 2],
    ["after a key that ends in 0", [sibling("x", "a10")], 1],
    ["before a key whose head is a digit", [sibling("x", "0"), sibling("y", "a0")], 0],
    ["between a key with a stray character and a good one", [sibling("x", "a0-"), sibling("y", "a1")], 1],
  ])("finds a place %s by re-keying the siblings", (_case, siblings, index) => {
    const { order, placed } = orderAfter(siblings, index);
    expect(order).toEqual(expected(siblings, index));
    for (const key of placed) expect(isOrderKey(key)).toBe(true);
  });

  it("moves no sibling when the gap has room, even beside a key of another format further off", () => {
    const siblings = [sibling("x", "0"), sibling("y", "a0"), sibling("z", "a1")];
    expect(placeAt(siblings, 2)).toEqual({ key: keyBetween("a0", "a1"), rekeyed: [] });
  });

  it("keeps the order and a key the server takes for any siblings' keys, other clients' broken ones included", () => {
    const broken = ["b", "a10", "0", "Z", "a0-", "zz", "a00", "A" + "0".repeat(26)];
    for (let seed = 1; seed <= 300; seed++) {
      // A fixed linear congruential sequence per seed, so a failing seed replays as it failed.
      let state = seed;
      const next = (bound: number) => {
        state = (state * 1103515245 + 12345) % 2 ** 31;
        return state % bound;
      };
      const good: string[] = [];
      for (let n = 0, key: string | null = null; n < 6; n++) good.push((key = keyBetween(key, null)));
      const keys = Array.from({ length: next(8) }, () => {
        const pick = next(10);
        return pick < 5 ? good[next(good.length)]! : pick < 8 ? broken[next(broken.length)]! : "a0" + "V".repeat(MAX_SORT_KEY_LENGTH);
      });
      const siblings = keys.map((key, n) => sibling(`s${n}`, key)).sort(compareSiblings);
      const index = next(siblings.length + 1);
      const schedule = `seed ${seed}: keys ${JSON.stringify(siblings.map((each) => each.sortKey))}, place ${index}`;
      const { order, placed } = orderAfter(siblings, index);
      expect(order, schedule).toEqual(expected(siblings, index));
      for (const key of placed) expect(isOrderKey(key) && key.length <= MAX_SORT_KEY_LENGTH, `${schedule}: ${key}`).toBe(true);
      expect(placeAtEnd(siblings.at(-1), () => siblings), schedule).toEqual(placeAt(siblings, siblings.length));
    }
  });
});
