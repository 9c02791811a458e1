// Payloads as readable envelopes, for tests and benchmarks that run the engine's rules where the
// crypto library cannot run (jsdom) or is not what is measured.
import { base64Codec, type ItemPayload } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { createMemoryPersistence } from "../../platform/memory-local-store";
import { WorkspaceSyncEngine } from "../sync-engine";
import { ScriptedItemsApi } from "./scripted-items-api";

const utf8 = new TextEncoder();

export const readableEnvelope = (payload: object) => ({ v: 0 as const, data: base64Codec.encode(utf8.encode(JSON.stringify(payload))) });

export const readablePayload = (_context: unknown, envelope: { data: string }) =>
  JSON.parse(new TextDecoder().decode(base64Codec.decode(envelope.data))) as ItemPayload;

/** An engine over the scripted server whose payloads travel as readable envelopes, loaded and ready. */
export async function readableEngine(workspaceId: string, userId: string): Promise<WorkspaceSyncEngine> {
  const engine = new WorkspaceSyncEngine({
    workspaceId,
    userId,
    api: new ScriptedItemsApi(workspaceId),
    keyRing: new MapKeyRing(),
    persistence: createMemoryPersistence(),
    encode: (_context, payload) => readableEnvelope(payload),
    decode: readablePayload as never,
  });
  await engine.load();
  return engine;
}
