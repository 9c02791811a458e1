// @vitest-environment node
import { describe, expect, it } from "vitest";
import { judgeConvergence } from "./convergence-oracle";
import { orderOf, type DeviceState, type ItemState } from "./convergence-protocol";
import { makeSchedule, SEED_TREE } from "./convergence-schedule";

const item = (id: string, parentId: string | null, sortKey: string): ItemState => ({
  id,
  type: parentId === null ? "collection" : id.startsWith("f") ? "folder" : "request",
  parentId,
  collectionId: parentId === null ? id : "c1",
  sortKey,
  version: 1,
  deleted: false,
  payload: null,
});

// c1 holds f1 and r1; f1 holds r2 and r3.
const server = [item("c1", null, "a0"), item("f1", "c1", "a0"), item("r1", "c1", "a1"), item("r2", "f1", "a0"), item("r3", "f1", "a1")];
const treeOrder = { "": ["c1"], c1: ["f1", "r1"], f1: ["r2", "r3"] };

describe("the convergence judge's look at the tree each device shows", () => {
  it.each([
    { case: "the same order as the server's", order: treeOrder, failures: [] },
    { case: "two requests swapped in a folder", order: { ...treeOrder, f1: ["r3", "r2"] }, failures: ["A shows under f1 r3 r2, the server r2 r3"] },
    { case: "a folder's children missing", order: { "": ["c1"], c1: ["f1", "r1"] }, failures: ["A shows under f1 nothing, the server r2 r3"] },
    { case: "a child shown under a second parent", order: { ...treeOrder, r1: ["r2"] }, failures: ["A shows under r1 r2, the server nothing"] },
  ])("$case", ({ order, failures }) => {
    const state: DeviceState = { status: "idle", lastErrorCode: null, pending: false, items: server, order };
    const found = judgeConvergence({ edits: [], deletes: [], offers: [] }, { server, devices: [{ name: "A", state }] }, (id) => id);
    expect(found.map((failure) => failure.text)).toEqual(failures);
  });

  it("reads the server's order from the sort keys, then the ids", () => {
    const tied = [item("c1", null, "a0"), item("r2", "c1", "a1"), item("r1", "c1", "a1"), item("r0", "c1", "a2")];
    const state: DeviceState = { status: "idle", lastErrorCode: null, pending: false, items: tied, order: { "": ["c1"], c1: ["r2", "r1", "r0"] } };
    const found = judgeConvergence({ edits: [], deletes: [], offers: [] }, { server: tied, devices: [{ name: "A", state }] }, (id) => id);
    expect(found.map((failure) => failure.text)).toEqual(["A shows under c1 r2 r1 r0, the server r1 r2 r0"]);
  });

  it("takes the order of each shown parent from a tree", () => {
    const tree = [{ item: server[0]!, children: [{ item: server[1]!, children: [{ item: server[3]!, children: [] }] }] }];
    expect(orderOf(tree)).toEqual({ "": ["c1"], c1: ["f1"], f1: ["r2"] });
  });
});

describe("the convergence schedule", () => {
  it("deletes collections and folders with folders and requests inside", () => {
    const removed = new Set<string>();
    for (let seed = 1; seed <= 20; seed++) {
      for (const step of makeSchedule(seed, 300, 3)) if (step.act === "remove") removed.add(step.target);
    }
    expect(SEED_TREE.folders.f5).toBe("f1");
    expect([...removed]).toEqual(expect.arrayContaining(["c1", "c2", "f1"]));
  });
});
