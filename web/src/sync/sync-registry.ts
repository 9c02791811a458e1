import { useSyncExternalStore } from "react";
import { registerSignOutReset } from "../platform/sign-out-resets";
import type { WorkspaceSyncEngine } from "./sync-engine";
import type { SyncSnapshot } from "./sync-types";

const engines = new Map<string, WorkspaceSyncEngine>();

/**
 * The open workspace's engine, made by `make` on first use and loading at once (a failed load shows
 * in the snapshot). An engine belongs to the user it was made for: asked for by another user, the
 * old one is disposed and a fresh one reads that user's own store.
 */
export function syncEngineFor(workspaceId: string, userId: string, make: () => WorkspaceSyncEngine): WorkspaceSyncEngine {
  const existing = engines.get(workspaceId);
  if (existing && existing.userId === userId) return existing;
  existing?.dispose();
  const engine = make();
  engines.set(workspaceId, engine);
  engine.load().catch(() => undefined);
  return engine;
}

/** The workspace's engine if one is open; never makes one. */
export function openSyncEngine(workspaceId: string): WorkspaceSyncEngine | undefined {
  return engines.get(workspaceId);
}

export function disposeSyncEngine(workspaceId: string): void {
  engines.get(workspaceId)?.dispose();
  engines.delete(workspaceId);
}

export function disposeAllSyncEngines(): void {
  for (const engine of engines.values()) engine.dispose();
  engines.clear();
}

registerSignOutReset("sync engines", disposeAllSyncEngines);

export function useSyncSnapshot(engine: WorkspaceSyncEngine): SyncSnapshot {
  return useSyncExternalStore(
    (listener) => engine.subscribe(listener),
    () => engine.getSnapshot(),
  );
}
