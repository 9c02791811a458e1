import type { WorkspaceItem } from "@velorn/shared";
import { describe, expect, it, vi } from "vitest";
import { rowMenuEntries, type RowActions } from "./row-menu";

const actions = new Proxy({} as RowActions, { get: () => vi.fn() });
const item = (type: WorkspaceItem["type"], extra: Partial<WorkspaceItem> = {}) => ({ id: "i", type, ...extra }) as WorkspaceItem;
const labels = (entries: ReturnType<typeof rowMenuEntries>) => entries.map((entry) => (entry.kind === "separator" ? "—" : entry.label));

describe("rowMenuEntries", () => {
  it.each<[string, WorkspaceItem, boolean, string[]]>([
    ["viewer, request", item("request"), false, ["Add to favourites", "Copy link", "Copy URL", "Copy request ID", "Copy as cURL"]],
    ["viewer, collection", item("collection"), false, ["Add to favourites", "Copy link", "Export…"]],
    ["viewer, folder", item("folder"), false, ["Copy link"]],
    ["viewer, undecryptable", item("request", { decodeError: "x" }), false, []],
    ["editor, undecryptable", item("folder", { decodeError: "x" }), true, ["Delete"]],
    [
      "editor, collection",
      item("collection"),
      true,
      ["Add request", "Add folder", "—", "Rename", "Duplicate", "Copy link", "Collapse all", "Add to favourites", "Export…", "—", "Delete"],
    ],
    ["editor, folder", item("folder"), true, ["Add request", "Add folder", "—", "Rename", "Duplicate", "Move to…", "Copy link", "—", "Delete"]],
    [
      "editor, request",
      item("request"),
      true,
      ["Rename", "Duplicate", "Move to…", "Add to favourites", "—", "Copy link", "Copy URL", "Copy request ID", "Copy as cURL", "—", "Delete"],
    ],
    ["editor, example", item("example"), true, ["Rename", "Duplicate", "Copy link", "—", "Delete"]],
  ])("%s", (_case, row, canEdit, expected) => {
    expect(labels(rowMenuEntries(row, canEdit, false, actions))).toEqual(expected);
  });

  it("offers to remove a starred item from the favourites", () => {
    expect(labels(rowMenuEntries(item("request"), false, true, actions))[0]).toBe("Remove from favourites");
  });
});
