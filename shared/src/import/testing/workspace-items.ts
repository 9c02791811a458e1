import { newEntityId } from "../../ids/uuid";
import type { ItemType } from "../../schemas/fields";
import { payloadSchemas, type ItemPayload } from "../../schemas/payloads";
import type { WorkspaceItem } from "../../schemas/workspace-item";
import { keyBetween } from "../../tree/sort-keys";
import type { ImportedItem } from "../import-result";

const WORKSPACE_ID = "01900000-0000-7000-8000-0000000000aa";
const USER_ID = "01900000-0000-7000-8000-0000000000bb";

/** Builds workspace items the way the sync engine holds them, each payload parsed through its schema. */
export class WorkspaceFixture {
  readonly items: WorkspaceItem[] = [];
  private readonly lastKey = new Map<string | null, string>();

  add(type: ItemType, parentId: string | null, payload: Record<string, unknown>, extra: Partial<WorkspaceItem> = {}): string {
    const id = newEntityId();
    const sortKey = keyBetween(this.lastKey.get(parentId) ?? null, null);
    this.lastKey.set(parentId, sortKey);
    this.items.push({
      id,
      workspaceId: WORKSPACE_ID,
      type,
      parentId,
      collectionId: null,
      sortKey,
      payload: payloadSchemas[type].parse(payload) as ItemPayload,
      version: 1,
      seq: 1,
      deleted: false,
      updatedAt: "2026-01-01T00:00:00.000Z",
      updatedBy: USER_ID,
      ...extra,
    });
    return id;
  }

  /** An item whose payload could not be opened on this device. */
  addUnreadable(type: ItemType, parentId: string | null): string {
    const id = this.add(type, parentId, { name: "hidden", request: {}, response: { status: 200 } });
    const item = this.items[this.items.length - 1]!;
    item.payload = null;
    item.decodeError = "This item can’t be decrypted";
    return id;
  }
}

export interface TreeShape {
  type: ItemType;
  payload: unknown;
  children: TreeShape[];
}

/** The items as a nested tree in sibling order, with ids left out so trees of different ids compare. */
export function treeShape(
  items: readonly (Pick<ImportedItem, "id" | "type" | "parentId" | "sortKey"> & { payload: unknown })[],
): TreeShape[] {
  const live = items.filter((item) => !("deleted" in item && item.deleted));
  const below = (parentId: string | null): TreeShape[] =>
    live
      .filter((item) => item.parentId === parentId)
      .sort((a, b) => (a.sortKey < b.sortKey ? -1 : a.sortKey > b.sortKey ? 1 : 0))
      .map((item) => ({ type: item.type, payload: item.payload, children: below(item.id) }));
  return below(null);
}
