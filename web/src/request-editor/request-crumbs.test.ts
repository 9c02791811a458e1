import type { WorkspaceItem } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { requestCrumbs } from "./request-crumbs";
import { urlFocusMark } from "./url-focus-mark";

const item = (id: string, parentId: string | null, name: string, decodeError?: string): WorkspaceItem => ({
  id,
  workspaceId: "w",
  type: parentId === null ? "collection" : "folder",
  parentId,
  collectionId: null,
  sortKey: "a",
  payload: decodeError ? null : ({ schemaVersion: 1, name } as WorkspaceItem["payload"]),
  version: 1,
  seq: 1,
  deleted: false,
  updatedAt: "2026-01-01T00:00:00Z",
  updatedBy: "u",
  ...(decodeError ? { decodeError } : {}),
});

const itemsOf = (...list: WorkspaceItem[]) => new Map(list.map((entry) => [entry.id, entry]));

describe("requestCrumbs", () => {
  it.each([
    ["a request two levels down", itemsOf(item("c", null, "Shop"), item("f", "c", "Orders"), item("r", "f", "Get")), ["Shop", "Orders"]],
    ["a parent that is missing", itemsOf(item("f", "gone", "Orders"), item("r", "f", "Get")), ["Orders"]],
    ["an undecryptable ancestor", itemsOf(item("c", null, "", "bad key"), item("r", "c", "Get")), [""]],
    ["a parent chain that loops", itemsOf(item("a", "b", "A"), item("b", "a", "B"), item("r", "a", "Get")), ["B", "A"]],
    ["an item that points at itself", itemsOf(item("r", "r", "Get")), []],
  ])("names the ancestors of %s, outermost first", (_case, items, names) => {
    expect(requestCrumbs(items, "r")).toEqual(names);
  });
});

describe("urlFocusMark", () => {
  it("answers true once for the marked item only", () => {
    urlFocusMark.set("one");
    expect(urlFocusMark.take("two")).toBe(false);
    expect(urlFocusMark.take("one")).toBe(true);
    expect(urlFocusMark.take("one")).toBe(false);
    urlFocusMark.set("one");
    urlFocusMark.set("two");
    expect(urlFocusMark.take("one")).toBe(false);
    expect(urlFocusMark.take("two")).toBe(true);
  });
});
