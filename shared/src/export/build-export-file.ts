import type { ExportItem } from "../crypto/export-file-schema";
import type { KeyOps } from "../crypto/key-ops-interface";
import type { EnvironmentPayload, ItemPayload } from "../schemas/payloads";
import type { WorkspaceItem } from "../schemas/workspace-item";
import { descendantsOf } from "../tree/item-tree";
import { EXPORT_FILE_EXTENSION, exportFileName, POSTMAN_COLLECTION_SUFFIX, POSTMAN_ENVIRONMENT_SUFFIX } from "./file-names";
import { buildNativeExport } from "./native-export";
import { exportPostmanCollection, type PayloadItem } from "./postman-collection";
import { exportPostmanEnvironment } from "./postman-environment";
import { bySortKey, collectSubtree, orderedChildren } from "./subtree";

export type ExportTarget =
  | { kind: "collection" | "environment"; itemId: string }
  | { kind: "workspace"; itemId?: undefined };

export type ExportFormatChoice = "postman" | "native";

type SourceItem = Pick<WorkspaceItem, "id" | "type" | "parentId" | "sortKey" | "deleted" | "payload" | "decodeError">;

export interface ExportableSplit {
  /** Live items whose payload could be read, ready to be written. */
  exportable: (ExportItem & PayloadItem)[];
  /** Live items whose payload could not be read. */
  unreadable: SourceItem[];
}

export function exportableItems(items: readonly SourceItem[]): ExportableSplit {
  const split: ExportableSplit = { exportable: [], unreadable: [] };
  for (const item of items) {
    if (item.deleted) continue;
    if (item.payload !== null && item.decodeError === undefined) {
      const { id, type, parentId, sortKey } = item;
      split.exportable.push({ id, type, parentId, sortKey, payload: item.payload as ItemPayload });
    } else split.unreadable.push(item);
  }
  return split;
}

export interface ExportRequest {
  target: ExportTarget;
  format: ExportFormatChoice;
  /** The workspace's items, as the sync engine holds them. */
  items: readonly SourceItem[];
  workspaceName: string;
  appVersion: string;
  passphrase?: string;
  keyOps: Pick<KeyOps, "encryptExport">;
}

export interface BuiltExport {
  fileName: string;
  contents: string;
  /** Items of the exported part that could not be decrypted and were left out. */
  skipped: number;
}

function selectionOf(target: ExportTarget, exportable: ExportableSplit["exportable"]): ExportableSplit["exportable"] {
  const groups = orderedChildren(exportable);
  if (target.kind !== "workspace") return collectSubtree(exportable, target.itemId, groups);
  const roots = exportable.filter((item) => item.parentId === null).sort(bySortKey);
  return roots.flatMap((root) => collectSubtree(exportable, root.id, groups));
}

function skippedCount(target: ExportTarget, items: readonly SourceItem[], split: ExportableSplit): number {
  if (target.kind === "workspace") return split.unreadable.length;
  const live = items.filter((item) => !item.deleted);
  const part = new Set([target.itemId, ...descendantsOf(live, target.itemId).map((item) => item.id)]);
  return split.unreadable.filter((item) => part.has(item.id)).length;
}

function exportName(request: ExportRequest): string {
  if (request.target.kind === "workspace") return request.workspaceName;
  const targetId = request.target.itemId;
  const target = request.items.find((item) => item.id === targetId && !item.deleted);
  return target?.payload?.name ?? "Export";
}

/** The file the export dialog saves: name, JSON text, and how many unreadable items were left out. */
export async function buildExportFile(request: ExportRequest): Promise<BuiltExport> {
  const split = exportableItems(request.items);
  const name = exportName(request);
  const selection = selectionOf(request.target, split.exportable);
  const skipped = skippedCount(request.target, request.items, split);
  const built = (document: unknown, suffix: string): BuiltExport => ({
    fileName: exportFileName(name, suffix),
    contents: JSON.stringify(document, null, 2),
    skipped,
  });

  if (request.format === "postman") {
    if (request.target.kind === "workspace") throw new Error("Workspaces export in the Velorn format.");
    const first = selection[0];
    if (!first) throw new Error("Nothing to export.");
    if (request.target.kind === "environment") {
      const environment = { id: first.id, payload: first.payload as EnvironmentPayload };
      return built(exportPostmanEnvironment(environment, request.appVersion), POSTMAN_ENVIRONMENT_SUFFIX);
    }
    return built(exportPostmanCollection(selection, first.id), POSTMAN_COLLECTION_SUFFIX);
  }

  const scope = request.target.kind === "workspace" ? "workspace" : "collection";
  const file = buildNativeExport(scope, name, request.appVersion, selection);
  const document = request.passphrase === undefined ? file : await request.keyOps.encryptExport(file, request.passphrase);
  return built(document, EXPORT_FILE_EXTENSION);
}
