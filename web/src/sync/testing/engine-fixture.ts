import { cryptoLib, type ItemOp } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { v7 as uuidv7 } from "uuid";
import { createMemoryPersistence } from "../../platform/memory-local-store";
import type { SyncPersistence } from "../../platform/local-store";
import type { EnvelopeLedgerStore } from "../envelope-ledger";
import { WorkspaceSyncEngine, type RetryEvents } from "../sync-engine";
import { ScriptedItemsApi } from "./scripted-items-api";

export const USER_ID = "0190bbbb-0000-7000-8000-000000000002";

export interface EngineSetup {
  workspaceId?: string;
  api?: ScriptedItemsApi;
  persistence?: SyncPersistence;
  keyRing?: MapKeyRing;
  retryEvents?: RetryEvents;
  userId?: string;
  report?: (text: string) => void;
  envelopes?: EnvelopeLedgerStore;
}

/** An engine over the scripted server, a real key and a persistence in memory unless given. */
export function engineFixture(setup: EngineSetup = {}) {
  const workspaceId = setup.workspaceId ?? uuidv7();
  const api = setup.api ?? new ScriptedItemsApi(workspaceId);
  const keyRing = setup.keyRing ?? new MapKeyRing().set(workspaceId, 1, cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen());
  const persistence = setup.persistence ?? createMemoryPersistence();
  const engine = new WorkspaceSyncEngine({
    workspaceId,
    userId: setup.userId ?? USER_ID,
    api,
    keyRing,
    persistence,
    retryEvents: setup.retryEvents ?? null,
    report: setup.report,
    envelopes: setup.envelopes,
  });
  return { engine, api, keyRing, persistence, workspaceId };
}

/**
 * Lets the send that an edit started finish, then, unless that left the workspace offline or in
 * error (where only a retry sends again), sends whatever is still queued; then waits for the stored
 * writes that followed.
 */
export async function settle(engine: WorkspaceSyncEngine): Promise<void> {
  for (let turn = 0; turn < 1000 && engine.getSnapshot().status === "saving"; turn++) await Promise.resolve();
  const { status } = engine.getSnapshot();
  if (status !== "offline" && status !== "error") await engine.flush().catch(() => undefined);
  await engine.settled();
}

export const opSummary = (ops: ItemOp[]) => ops.map((op) => ({ op: op.op, id: op.id, baseVersion: op.baseVersion }));
