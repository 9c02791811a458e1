import { describe, expect, it } from "vitest";
import { ancestorsOf, buildItemTree, compareSiblings, descendantsOf, type ItemTreeNode } from "./item-tree";
import { byId, treeItem } from "./tree-fixtures";

/** The tree as nested [id, children] pairs, which shows both shape and order. */
function shape(nodes: ItemTreeNode[]): unknown[] {
  return nodes.map((node) => (node.children.length ? [node.item.id, shape(node.children)] : node.item.id));
}

describe("compareSiblings", () => {
  it.each([
    [{ id: "x", sortKey: "a0" }, { id: "y", sortKey: "a1" }, -1],
    [{ id: "x", sortKey: "b00" }, { id: "y", sortKey: "az" }, 1],
    // Character-code order, not locale order: upper case sorts before lower case.
    [{ id: "x", sortKey: "aZ" }, { id: "y", sortKey: "aa" }, -1],
    [{ id: "b", sortKey: "a0" }, { id: "a", sortKey: "a0" }, 1],
    [{ id: "a", sortKey: "a0" }, { id: "a", sortKey: "a0" }, 0],
  ])("orders %j against %j as %i", (a, b, sign) => {
    expect(Math.sign(compareSiblings(a, b))).toBe(sign);
  });
});

describe("buildItemTree", () => {
  it("nests live items under their parents in sibling order", () => {
    const items = [
      treeItem("r2", "request", "c1", { sortKey: "a1" }),
      treeItem("c2", "collection", null, { sortKey: "Zz" }),
      treeItem("f1", "folder", "c1", { sortKey: "a0" }),
      treeItem("c1", "collection", null, { sortKey: "a0" }),
      treeItem("r1", "request", "f1"),
      treeItem("e1", "example", "r1"),
      treeItem("r3", "request", "c1", { sortKey: "a1" }),
    ];
    expect(shape(buildItemTree(items))).toEqual(["c2", ["c1", [["f1", [["r1", ["e1"]]]], "r2", "r3"]]]);
  });

  it("leaves out deleted items, orphans and everything below them", () => {
    const items = [
      treeItem("c1", "collection", null),
      treeItem("f1", "folder", "c1", { deleted: true }),
      treeItem("r1", "request", "f1"),
      treeItem("e1", "example", "r1"),
      treeItem("r2", "request", "gone"),
      treeItem("e2", "example", "r2"),
      treeItem("r3", "request", "c1"),
    ];
    expect(shape(buildItemTree(items))).toEqual([["c1", ["r3"]]]);
  });

  it("drops items on a parent cycle and terminates on duplicated ids", () => {
    const items = [
      treeItem("c1", "collection", null),
      treeItem("f1", "folder", "f2"),
      treeItem("f2", "folder", "f1"),
      treeItem("r1", "request", "f1"),
      treeItem("self", "folder", "self"),
      // The same id again, this time below its own child: bad data that must not loop.
      treeItem("f3", "folder", "c1"),
      treeItem("r4", "request", "f3"),
      treeItem("f3", "folder", "r4"),
    ];
    expect(shape(buildItemTree(items))).toEqual([["c1", [["f3", ["r4"]]]]]);
  });
});

describe("ancestorsOf", () => {
  it.each([
    ["an example under a folder chain", "e1", ["r1", "f2", "f1", "c1"]],
    ["a collection at the root", "c1", []],
    ["an id that is not in the map", "nope", []],
    ["an item whose parent is missing", "r9", []],
    ["an item on a parent cycle", "x1", ["x2"]],
    ["an item below a cycle", "x3", ["x1", "x2"]],
  ])("of %s", (_case, id, expected) => {
    const items = [
      treeItem("c1", "collection", null),
      treeItem("f1", "folder", "c1"),
      treeItem("f2", "folder", "f1"),
      treeItem("r1", "request", "f2"),
      treeItem("e1", "example", "r1"),
      treeItem("r9", "request", "missing"),
      treeItem("x1", "folder", "x2"),
      treeItem("x2", "folder", "x1"),
      treeItem("x3", "request", "x1"),
    ];
    expect(ancestorsOf(byId(items), id).map((item) => item.id)).toEqual(expected);
  });
});

describe("descendantsOf", () => {
  const sortedIds = (items: { id: string }[]) => items.map((item) => item.id).sort();

  it("lists the whole subtree, deleted items included, without the item itself", () => {
    const items = [
      treeItem("c1", "collection", null),
      treeItem("f1", "folder", "c1"),
      treeItem("r1", "request", "f1", { deleted: true }),
      treeItem("e1", "example", "r1"),
      treeItem("r2", "request", "c1"),
      treeItem("c2", "collection", null),
      treeItem("r3", "request", "c2"),
    ];
    expect(sortedIds(descendantsOf(items, "c1"))).toEqual(["e1", "f1", "r1", "r2"]);
    expect(descendantsOf(items, "r2")).toEqual([]);
  });

  it("takes each item once when the data holds a parent cycle", () => {
    const items = [
      treeItem("f1", "folder", "f3"),
      treeItem("f2", "folder", "f1"),
      treeItem("f3", "folder", "f2"),
      treeItem("r1", "request", "f2"),
    ];
    expect(sortedIds(descendantsOf(items, "f1"))).toEqual(["f2", "f3", "r1"]);
  });
});
