import type { ItemOp, WorkspaceItem } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { lowestJudged, type SeenSource } from "./delete-seen";
import { ItemMap } from "./item-map";

const state = (id: string, version: number, seq: number): WorkspaceItem => ({
  id,
  workspaceId: "w",
  type: "request",
  parentId: null,
  collectionId: null,
  sortKey: "a0",
  payload: null,
  version,
  seq,
  deleted: false,
  updatedAt: "2026-03-01T10:00:00.000Z",
  updatedBy: "u",
});

const deleteOf = (id: string, seenSeq?: number): ItemOp => ({ op: "delete", id, baseVersion: 1, ...(seenSeq === undefined ? {} : { seenSeq }) });

describe("the lowest position a delete can be judged from", () => {
  // "hidden": an edit waits on an item whose confirmed state (version 3 at 12) is newer than the one shown (version 2).
  it.each([
    { case: "nothing waits: what was pulled", waiting: [], seen: [], edited: [], expected: 20 },
    { case: "a waiting delete from before", waiting: [deleteOf("d", 9)], seen: [], edited: [], expected: 9 },
    { case: "a waiting delete of an older client", waiting: [deleteOf("d")], seen: [], edited: [], expected: 20 },
    { case: "a delete not yet committed", waiting: [], seen: [7], edited: [], expected: 7 },
    { case: "an edit hiding a newer state", waiting: [], seen: [], edited: ["hidden"], expected: 11 },
    { case: "an edit on the state shown", waiting: [], seen: [], edited: ["shown"], expected: 20 },
  ])("$case", ({ waiting, seen, edited, expected }) => {
    const items = new ItemMap();
    items.set(state("hidden", 2, 5));
    items.set(state("shown", 3, 12));
    const confirmed = new Map([
      ["hidden", state("hidden", 3, 12)],
      ["shown", state("shown", 3, 12)],
    ]);
    const source: SeenSource = { items, confirmed, isOwn: () => false, newestOwn: () => 0, waitingDeleteSeen: () => undefined };
    expect(lowestJudged(source, waiting, edited, seen, 20)).toBe(expected);
  });
});
