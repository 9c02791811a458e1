import { z } from "zod";
import { boundedText, ItemType } from "../schemas/fields";
import { KdfParams } from "./key-records";

export const EXPORT_FORMAT_ID = "velorn";

/** Most items one export file may hold. */
export const EXPORT_ITEMS_MAX = 100_000;

/** One item of an export; its payload is checked against its type's schema only when imported. */
export const ExportItem = z.object({
  id: boundedText({ min: 1, max: 64 }),
  type: ItemType,
  parentId: boundedText({ min: 1, max: 64 }).nullable(),
  sortKey: boundedText({ min: 1, max: 256 }),
  payload: z.unknown(),
});
export type ExportItem = z.infer<typeof ExportItem>;

export const ExportScope = z.enum(["collection", "workspace"]);
export type ExportScope = z.infer<typeof ExportScope>;

/** The own export format; every parent stands before its children. */
export const ExportFile = z.object({
  format: z.literal(EXPORT_FORMAT_ID),
  version: z.literal(1),
  exportedAt: z.string(),
  appVersion: boundedText({ max: 64 }),
  scope: ExportScope,
  name: boundedText({ max: 200 }).default(""),
  items: z.array(ExportItem).max(EXPORT_ITEMS_MAX),
});
export type ExportFile = z.infer<typeof ExportFile>;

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
