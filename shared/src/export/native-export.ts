import { EXPORT_FORMAT_ID, type ExportFile, type ExportItem, type ExportScope } from "../crypto/export-file-schema";

/** An own-format export of the given items, which must already stand parents first. */
export function buildNativeExport(
  scope: ExportScope,
  name: string,
  appVersion: string,
  items: readonly ExportItem[],
  time: Date = new Date(),
): ExportFile {
  return {
    format: EXPORT_FORMAT_ID,
    version: 1,
    exportedAt: time.toISOString(),
    appVersion,
    scope,
    name,
    items: items.map(({ id, type, parentId, sortKey, payload }) => ({ id, type, parentId, sortKey, payload })),
  };
}
