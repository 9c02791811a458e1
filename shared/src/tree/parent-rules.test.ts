import { describe, expect, it } from "vitest";
import type { ItemType } from "../schemas/fields";
import type { TreeItem } from "./item-tree";
import { folderDepthAt, folderDepthBelow, MAX_FOLDER_DEPTH, MOVE_ERROR_MESSAGES, validateParent } from "./parent-rules";
import { byId, folderChain, treeItem } from "./tree-fixtures";

const workspace: TreeItem[] = [
  treeItem("c1", "collection", null),
  treeItem("c2", "collection", null),
  treeItem("env", "environment", null),
  treeItem("f1", "folder", "c1"),
  treeItem("f2", "folder", "f1"),
  treeItem("r1", "request", "f2"),
  treeItem("e1", "example", "r1"),
  treeItem("gone", "folder", "c1", { deleted: true }),
];

describe("validateParent", () => {
  const placeholder = (type: ItemType) => ({ id: "", type });

  it.each([
    ["a new collection at the root", placeholder("collection"), null, null],
    ["a new environment at the root", placeholder("environment"), null, null],
    ["a new folder in a collection", placeholder("folder"), "c1", null],
    ["a new request in a folder", placeholder("request"), "f2", null],
    ["a new example under a request", placeholder("example"), "r1", null],
    ["a folder moved to another collection", workspace[4]!, "c2", null],
    ["a collection under a collection", placeholder("collection"), "c1", "invalid_parent"],
    ["an environment under a folder", placeholder("environment"), "f1", "invalid_parent"],
    ["a folder at the root", placeholder("folder"), null, "invalid_parent"],
    ["a request at the root", placeholder("request"), null, "invalid_parent"],
    ["a request under a request", placeholder("request"), "r1", "invalid_parent"],
    ["an example under a folder", placeholder("example"), "f1", "invalid_parent"],
    ["an example under a collection", placeholder("example"), "c1", "invalid_parent"],
    ["anything under an environment", placeholder("request"), "env", "invalid_parent"],
    ["a folder under a deleted folder", placeholder("folder"), "gone", "invalid_parent"],
    ["a folder under an unknown id", placeholder("folder"), "nope", "invalid_parent"],
    ["a folder onto itself", workspace[3]!, "f1", "cycle"],
    ["a folder into its own child", workspace[3]!, "f2", "cycle"],
    ["a request onto itself (wrong parent type comes first)", workspace[5]!, "r1", "invalid_parent"],
  ])("%s", (_case, item, parentId, expected) => {
    expect(validateParent(workspace, item, parentId)).toBe(expected);
  });

  it("allows eight nested folders and refuses a ninth, while requests may go anywhere in the chain", () => {
    const chain = folderChain(MAX_FOLDER_DEPTH);
    expect(validateParent(folderChain(7), { id: "", type: "folder" }, "f7")).toBeNull();
    expect(validateParent(chain, { id: "", type: "folder" }, "f8")).toBe("max_depth");
    expect(validateParent(chain, { id: "", type: "request" }, "f8")).toBeNull();
  });

  it("counts the folders below a moved folder: three below it under a folder at depth 5 is too deep", () => {
    const items = [
      ...folderChain(5),
      treeItem("m", "folder", "c"),
      treeItem("m1", "folder", "m"),
      treeItem("m2", "folder", "m1"),
      treeItem("m3", "folder", "m2"),
    ];
    expect(validateParent(items, items[6]!, "f5")).toBe("max_depth");
    expect(validateParent(items, items[6]!, "f4")).toBeNull();
  });

  it("answers cycle before max_depth when both apply", () => {
    const chain = folderChain(MAX_FOLDER_DEPTH);
    expect(validateParent(chain, chain[1]!, "f8")).toBe("cycle");
  });

  it("has a message for every refusal", () => {
    expect(MOVE_ERROR_MESSAGES).toEqual({
      invalid_parent: "This item can't be moved there.",
      cycle: "A folder can't be moved into itself.",
      max_depth: "Folders can be nested up to 8 levels.",
    });
  });
});

describe("folder depth", () => {
  const items = [
    ...folderChain(3),
    treeItem("r", "request", "f3"),
    treeItem("e", "example", "r"),
    treeItem("side", "folder", "c"),
    treeItem("dead", "folder", "side", { deleted: true }),
    treeItem("deadChild", "folder", "dead"),
  ];

  it.each([
    ["c", 0, 3],
    ["f1", 1, 2],
    ["f3", 3, 0],
    ["r", 3, 0],
    ["e", 3, 0],
    ["side", 1, 0],
    ["unknown", 0, 0],
  ])("of %s: %i at the item, %i below it", (id, at, below) => {
    expect(folderDepthAt(byId(items), id)).toBe(at);
    expect(folderDepthBelow(items, id)).toBe(below);
  });

  it("ends on a parent cycle", () => {
    const cycle = [treeItem("a", "folder", "b"), treeItem("b", "folder", "a")];
    expect(folderDepthAt(byId(cycle), "a")).toBe(2);
    expect(folderDepthBelow(cycle, "a")).toBe(1);
  });
});
