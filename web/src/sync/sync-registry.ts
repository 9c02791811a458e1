import { useSyncExternalStore } from "react";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { getServices } from "../api/services";
import { sharedKeyRing } from "../crypto/key-ring";
import { openLocalStore, persistenceFor } from "../platform/local-store";
import { acceptedEnvelopesKey } from "../platform/local-store-limits";
import { ledgerRecordText, parseLedgerRecord, type EnvelopeLedgerStore } from "./envelope-ledger";
import { addConsoleEntries } from "../console/console-store";
import { keepConflict, keepRefusedEdit } from "../workspace/kept-sync-events";
import { WorkspaceSyncEngine } from "./sync-engine";
import type { SyncSnapshot } from "./sync-types";

const engines = new Map<string, WorkspaceSyncEngine>();

/**
 * The open workspace's engine, made on first use and loading at once (a failed load shows in the
 * snapshot). An engine belongs to the user it was made for: asked for by another user, the old one
 * is disposed and a fresh one reads that user's own store.
 */
export function getSyncEngine(workspaceId: string, userId: string): WorkspaceSyncEngine {
  const existing = engines.get(workspaceId);
  if (existing && existing.userId === userId) return existing;
  existing?.dispose();
  const engine = new WorkspaceSyncEngine({
    workspaceId,
    userId,
    api: getServices().api,
    keyRing: sharedKeyRing,
    persistence: persistenceFor(userId, getServices().bridge),
    envelopes: envelopeStoreFor(userId, workspaceId),
    retryEvents: typeof window === "undefined" ? null : window,
    report: (text) => addConsoleEntries({ kind: "error", ts: Date.now(), source: "Sync", text }),
    keepConflict: (event) => keepConflict(userId, workspaceId, event),
  });
  // Attached before anything can be raised, so that no refusal is lost while no editor listens.
  engine.onError((event) => keepRefusedEdit(userId, workspaceId, event, engine));
  engines.set(workspaceId, engine);
  engine.load().catch(() => undefined);
  return engine;
}

/** The user's record of a workspace's accepted item states, in their encrypted local store. */
function envelopeStoreFor(userId: string, workspaceId: string): EnvelopeLedgerStore {
  const key = acceptedEnvelopesKey(workspaceId);
  return {
    async load() {
      const text = await (await openLocalStore(userId, getServices().bridge)).kv.get(key);
      return text === null ? null : parseLedgerRecord(text);
    },
    async save(states) {
      await (await openLocalStore(userId, getServices().bridge)).kv.set(key, ledgerRecordText(states));
    },
  };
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
