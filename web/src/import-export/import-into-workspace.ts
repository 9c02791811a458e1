import type { ImportResult } from "@velorn/shared";
import { thrownMessage } from "@velorn/shared";
import { nextTask } from "../platform/next-task";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { tabActions } from "../workspace/tabs-store";

export const IMPORT_FLUSH_EVERY = 100;

export type ImportStore = Pick<WorkspaceSyncEngine, "createItem" | "editTogether" | "flush">;

export interface ImportPlacement {
  userId: string;
  workspaceId: string;
}

export interface ImportOutcome {
  rootId: string | null;
  draftId: string | null;
  created: number;
  skipped: number;
}

/**
 * Creating an item threw instead of refusing. The items made before it stay (each is whole: the store
 * validates a payload before it places the item); the count says how far the import got.
 */
export class ImportInterruptedError extends Error {
  override readonly name = "ImportInterruptedError";
  constructor(
    readonly created: number,
    readonly skipped: number,
    cause: unknown,
  ) {
    super(thrownMessage(cause));
  }
}

/**
 * The longest the import holds the page's thread at a stretch: each item's envelope is sealed as it
 * is made, and the stretch's items reach the outbox together when it ends.
 */
const HOLD_MS = 12;

/**
 * Creates an import's items in the workspace, parents first, each placed after its existing siblings
 * under a fresh id. A single request opens as an unsaved draft instead. Every `batchSize` items the
 * store is flushed, so a large import reaches the server as it goes; a failed flush is not retried
 * here, since the outbox keeps the items and sends them later.
 */
export async function importIntoWorkspace(
  store: ImportStore,
  result: ImportResult,
  place: ImportPlacement,
  onProgress: (done: number, total: number) => void,
  batchSize = IMPORT_FLUSH_EVERY,
): Promise<ImportOutcome> {
  if (result.kind === "request") {
    const first = result.items[0];
    const draftId = first ? tabActions.openDraft(place.userId, place.workspaceId, first.payload as unknown as Record<string, unknown>) : null;
    return { rootId: null, draftId, created: 0, skipped: draftId === null ? 1 : 0 };
  }

  const total = result.items.length;
  const createdIds = new Map<string, string>();
  let rootId: string | null = null;
  let created = 0;
  let skipped = 0;
  let flushing = true;

  const createAt = (index: number) => {
    const item = result.items[index]!;
    const parentId = item.parentId === null ? null : (createdIds.get(item.parentId) ?? undefined);
    if (parentId === undefined) {
      skipped += 1;
      return;
    }
    let made: ReturnType<ImportStore["createItem"]>;
    try {
      made = store.createItem(item.type, parentId, item.payload as unknown as Record<string, unknown>);
    } catch (error) {
      throw new ImportInterruptedError(created, skipped, error);
    }
    if (made === null) skipped += 1;
    else {
      created += 1;
      createdIds.set(item.id, made.id);
      if (parentId === null && rootId === null && result.kind !== "workspace") rootId = made.id;
    }
  };

  /** Items from `start` until the next flush point or the end of the hold; returns where it stopped. */
  const createStretch = (start: number): number => {
    const began = performance.now();
    let index = start;
    do createAt(index++);
    while (index < total && index % batchSize !== 0 && performance.now() - began < HOLD_MS);
    return index;
  };

  for (let done = 0; done < total; ) {
    // Even when an item throws, the ones made before it are committed as the stretch ends.
    done = store.editTogether(() => createStretch(done));
    if (done % batchSize === 0 || done === total) {
      if (flushing) {
        try {
          await store.flush();
        } catch {
          flushing = false;
        }
      }
      onProgress(done, total);
    }
    await nextTask();
  }
  return { rootId, draftId: null, created, skipped };
}
