import { z } from "zod";
import { boundedText } from "../schemas/fields";
import { KdfParams } from "./key-records";

export const EXPORT_FORMAT_ID = "velorn";

/** An export file sealed with a passphrase. */
export const EncryptedExportFile = z.object({
  format: z.literal(EXPORT_FORMAT_ID),
  version: z.literal(1),
  encrypted: z.literal(true),
  kdf: KdfParams,
  nonce: boundedText({ min: 1, max: 64 }),
  data: boundedText({ min: 1 }),
});
export type EncryptedExportFile = z.infer<typeof EncryptedExportFile>;
