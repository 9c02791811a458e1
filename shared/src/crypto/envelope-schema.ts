import { z } from "zod";
import { utf16Length } from "../schemas/fields";
import { Base64Bytes, Base64String } from "./base64-schema";
import { ENVELOPE_DATA_MAX } from "./envelope-limits";

function envelopeSchema(data: z.ZodType<string>) {
  return z.discriminatedUnion("v", [
    z.object({
      v: z.literal(1),
      kv: z.int().min(1),
      nonce: Base64Bytes(24),
      data,
    }),
    z.object({
      v: z.literal(0),
      data,
    }),
  ]);
}

/** Envelope as the server hands it back; `data` is capped so one reply cannot carry an unbounded payload. */
export const Envelope = envelopeSchema(Base64String.check(utf16Length({ max: ENVELOPE_DATA_MAX })));
export type Envelope = z.infer<typeof Envelope>;

/** Envelope as sent in request bodies; the server applies its own limits. */
export const UncappedEnvelope = envelopeSchema(Base64String);
export type UncappedEnvelope = z.infer<typeof UncappedEnvelope>;

export type EnvelopeV1 = Extract<Envelope, { v: 1 }>;
export type EnvelopeV0 = Extract<Envelope, { v: 0 }>;
