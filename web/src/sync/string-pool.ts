import type { WorkspaceItem } from "@velorn/shared";

/**
 * One copy of each id an item names beside its own: each parsed reply and each stored row read back
 * gives every item its own copies of the same workspace, parent, collection and user ids, some 250
 * bytes an item that a workspace of 50,000 items held 50,000 times over.
 */
export class StringPool {
  private readonly texts = new Map<string, string>();

  private text<T extends string | null>(value: T): T {
    if (value === null) return value;
    const known = this.texts.get(value);
    if (known !== undefined) return known as T;
    this.texts.set(value, value);
    return value;
  }

  /** A freshly opened item's shared texts swapped for the pool's copies. */
  shareItem(item: WorkspaceItem): void {
    item.workspaceId = this.text(item.workspaceId);
    item.type = this.text(item.type);
    item.parentId = this.text(item.parentId);
    item.collectionId = this.text(item.collectionId);
    item.updatedBy = this.text(item.updatedBy);
  }
}
