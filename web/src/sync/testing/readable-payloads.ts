// Payloads as readable envelopes, for tests and benchmarks that run the engine's rules where the
// crypto library cannot run (jsdom) or is not what is measured. The platform's base64 carries them,
// since the crypto library refuses jsdom's byte arrays.
import { base64ToBytes, bytesToBase64, type ItemPayload } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { createMemoryPersistence } from "../../platform/memory-local-store";
import { WorkspaceSyncEngine, type SyncEngineOptions } from "../sync-engine";
import { ScriptedItemsApi } from "./scripted-items-api";

const utf8 = new TextEncoder();

export const readableEnvelope = (payload: object) => ({ v: 0 as const, data: bytesToBase64(utf8.encode(JSON.stringify(payload))) });

export const readablePayload = (_context: unknown, envelope: { data: string }) =>
  JSON.parse(new TextDecoder().decode(base64ToBytes(envelope.data))) as ItemPayload;

export interface ReadableEngineOptions {
  /** The scripted server; a fresh empty one unless given. */
  api?: ScriptedItemsApi;
  /** False leaves the workspace unloaded, for what shows before the first load. */
  load?: boolean;
  /** What the app hears of the engine's pulls and conflicts, as the registry wires it. */
  events?: Pick<SyncEngineOptions, "pulled" | "keepConflict">;
}

/** An engine over the scripted server whose payloads travel as readable envelopes, loaded and ready unless told. */
export async function readableEngine(workspaceId: string, userId: string, options: ReadableEngineOptions = {}): Promise<WorkspaceSyncEngine> {
  const engine = new WorkspaceSyncEngine({
    workspaceId,
    userId,
    api: options.api ?? new ScriptedItemsApi(workspaceId),
    keyRing: new MapKeyRing(),
    persistence: createMemoryPersistence(),
    encode: (_context, payload) => readableEnvelope(payload),
    decode: readablePayload as never,
    ...options.events,
  });
  if (options.load ?? true) await engine.load();
  return engine;
}
