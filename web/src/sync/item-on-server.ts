import type { WorkspaceItem } from "@velorn/shared";

/** What waiting for an item to reach the server reads of the engine. */
export interface ItemWatch {
  get(id: string): WorkspaceItem | undefined;
  hasPendingChanges(id: string): boolean;
  subscribe(listener: () => void): () => void;
}

/**
 * Resolves once the server holds the item: at once for one it has given a version, else when the
 * creation that waits here is confirmed, or when the item is gone from this device (whatever needed
 * it then meets the server's own answer about a missing item).
 */
export function itemOnServer(engine: ItemWatch, id: string): Promise<void> {
  const there = () => {
    const item = engine.get(id);
    return item === undefined || item.version > 0 || !engine.hasPendingChanges(id);
  };
  if (there()) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = engine.subscribe(() => {
      if (!there()) return;
      stop();
      resolve();
    });
  });
}
