import { z } from "zod";
import { KdfParams } from "./key-records";

export const EXPORT_FORMAT_ID = "velorn";

/** An export file sealed with a passphrase. */
export const EncryptedExportFile = z.object({
  format: z.literal(EXPORT_FORMAT_ID),
  version: z.literal(1),
  encrypted: z.literal(true),
  kdf: KdfParams,
  nonce: z.string().min(1).max(64),
  data: z.string().min(1),
});
export type EncryptedExportFile = z.infer<typeof EncryptedExportFile>;
