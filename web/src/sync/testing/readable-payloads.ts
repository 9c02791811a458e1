// Payloads as readable envelopes, for tests and benchmarks that run the engine's rules where the
// crypto library cannot run (jsdom) or is not what is measured.
import { base64Codec, type ItemPayload } from "@velorn/shared";

const utf8 = new TextEncoder();

export const readableEnvelope = (payload: object) => ({ v: 0 as const, data: base64Codec.encode(utf8.encode(JSON.stringify(payload))) });

export const readablePayload = (_context: unknown, envelope: { data: string }) =>
  JSON.parse(new TextDecoder().decode(base64Codec.decode(envelope.data))) as ItemPayload;
