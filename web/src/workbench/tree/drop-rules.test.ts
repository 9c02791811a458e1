import { MOVE_ERROR_MESSAGES, validateParent } from "@velorn/shared";
import { folderChain, treeItem } from "@velorn/shared/tree/tree-fixtures";
import { describe, expect, it } from "vitest";
import { dropZoneAt, planDrop, type DropZone } from "./drop-rules";

// Two collections; A holds folder F (with request R2) and requests R1, R3; B is empty.
const items = [
  treeItem("A", "collection", null, { sortKey: "a" }),
  treeItem("B", "collection", null, { sortKey: "b" }),
  treeItem("F", "folder", "A", { sortKey: "a" }),
  treeItem("R1", "request", "A", { sortKey: "b" }),
  treeItem("R3", "request", "A", { sortKey: "c" }),
  treeItem("R2", "request", "F", { sortKey: "a" }),
  treeItem("E", "example", "R1", { sortKey: "a" }),
  treeItem("GONE", "request", "A", { sortKey: "d", deleted: true }),
];

describe("dropZoneAt", () => {
  it.each<[string, "collection" | "folder" | "request", number, number, DropZone]>([
    ["top quarter of a container", "folder", 6, 28, "before"],
    ["middle of a container", "folder", 14, 28, "inside"],
    ["just inside the lower quarter boundary", "collection", 21, 28, "inside"],
    ["bottom quarter of a container", "collection", 22, 28, "after"],
    ["upper half of a request", "request", 13, 28, "before"],
    ["lower half of a request", "request", 14, 28, "after"],
    ["a row without height counts as its middle", "folder", 0, 0, "inside"],
  ])("%s", (_case, type, offset, height, zone) => {
    expect(dropZoneAt({ type }, offset, height)).toBe(zone);
  });
});

describe("planDrop", () => {
  it.each<[string, string, string, DropZone, ReturnType<typeof planDrop>]>([
    ["a collection into the middle of another is refused", "B", "A", "inside", null],
    ["a collection in the top quarter goes before that collection", "B", "A", "before", { parentId: null, beforeId: "A" }],
    ["a request after a request stays in that parent, before the next sibling", "R2", "R1", "after", { parentId: "A", beforeId: "R3" }],
    ["after the last sibling means last", "R2", "R3", "after", { parentId: "A", beforeId: null }],
    ["a request inside a folder goes last there", "R1", "F", "inside", { parentId: "F", beforeId: null }],
    ["a request before a collection (at the root) is refused", "R1", "A", "before", null],
    ["onto itself", "R1", "R1", "after", null],
    ["onto a deleted item", "R1", "GONE", "after", null],
    ["inside a request", "R3", "R1", "inside", null],
    ["a folder into a request it holds", "F", "R2", "before", null],
    ["an example onto another request's place", "E", "R3", "before", null],
  ])("%s", (_case, dragged, target, zone, plan) => {
    expect(planDrop(items, dragged, target, zone)).toEqual(plan);
  });

  it("refuses a folder dropped into its own descendant, with the cycle message", () => {
    const chain = folderChain(3);
    const outer = chain.find((item) => item.id === "f1")!;
    expect(planDrop(chain, "f1", "f3", "inside")).toBeNull();
    expect(MOVE_ERROR_MESSAGES[validateParent(chain, outer, "f3")!]).toBe("A folder can't be moved into itself.");
  });
});
