import { getServices } from "../api/services";
import { addConsoleEntries } from "../console/console-store";
import { sharedKeyRing } from "../crypto/key-ring";
import { openLocalStore, persistenceFor } from "../platform/local-store";
import { acceptedEnvelopesKey } from "../platform/local-store-limits";
import { parseLedgerRecord, type EnvelopeLedgerStore } from "../sync/envelope-ledger";
import { NoticePacing } from "../sync/notice-pacing";
import { WorkspaceSyncEngine } from "../sync/sync-engine";
import { syncEngineFor } from "../sync/sync-registry";
import { keepConflict, keepRefusedEdit, noticeChangeUnderEdit } from "../workspace/kept-sync-events";

/**
 * The open workspace's engine for the user, wired to this page's server, keys, local store and
 * console, and to the tab state that keeps what no editor is there to take.
 */
export function getSyncEngine(workspaceId: string, userId: string): WorkspaceSyncEngine {
  return syncEngineFor(workspaceId, userId, () => {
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
      pulled: (item) => noticeChangeUnderEdit(userId, workspaceId, item),
      noticePacing: new NoticePacing(),
    });
    // Attached before anything can be raised, so that no refusal is lost while no editor listens.
    engine.onError((event) => keepRefusedEdit(userId, workspaceId, event, engine));
    return engine;
  });
}

/**
 * The user's record of a workspace's accepted item states, an entry per item in their local store.
 * A device that kept it as one sealed record moves that record's entries over on the first load and
 * then lets the record go: a record that does not read fails the load, and stays.
 */
function envelopeStoreFor(userId: string, workspaceId: string): EnvelopeLedgerStore {
  const key = acceptedEnvelopesKey(workspaceId);
  const store = () => openLocalStore(userId, getServices().bridge);
  return {
    async load() {
      const local = await store();
      const earlier = await local.kv.get(key);
      if (earlier !== null) {
        await local.acceptedStates.save(workspaceId, parseLedgerRecord(earlier));
        await local.kv.delete(key);
      }
      return local.acceptedStates.load(workspaceId);
    },
    async save(states) {
      await (await store()).acceptedStates.save(workspaceId, states);
    },
  };
}
