import type { z } from "zod";
import { newEntityId } from "../ids/uuid";
import type { ItemType } from "../schemas/fields";
import { payloadSchemas, type ItemPayload } from "../schemas/payloads";
import { MAX_FOLDER_DEPTH } from "../tree/parent-rules";
import { keyBetween } from "../tree/sort-keys";
import type { ImportedItem } from "./import-result";
import { parseKeepingRows } from "./over-bound-rows";
import { WarningList } from "./warnings";

/** "path message" of a validator's first issue, as it goes into a warning. */
export function firstIssueText(error: z.ZodError): string {
  const issue = error.issues[0];
  if (!issue) return "invalid";
  const path = issue.path.map(String).join(".");
  return path ? `${path} ${issue.message}` : issue.message;
}

const nameOf = (payload: unknown) => {
  const name = (payload as { name?: unknown } | null)?.name;
  return typeof name === "string" && name !== "" ? name : "item";
};

const withFullStop = (text: string) => (/[.!?]$/.test(text) ? text : `${text}.`);

/**
 * Collects the items of one import run. Each item's sort key and folder depth come from what is
 * already recorded for its parent, so adding stays constant time however large the import grows.
 */
export class ImportBuilder {
  readonly items: ImportedItem[] = [];
  private readonly warningList = new WarningList();
  private readonly lastKey = new Map<string | null, string>();
  private readonly depth = new Map<string, number>();

  get warnings(): string[] {
    return this.warningList.texts;
  }

  warn(text: string): void {
    this.warningList.add(text);
  }

  folderDepthUnder(parentId: string | null): number {
    return parentId === null ? 0 : (this.depth.get(parentId) ?? 0);
  }

  canNestFolder(parentId: string | null): boolean {
    return this.folderDepthUnder(parentId) < MAX_FOLDER_DEPTH;
  }

  /**
   * The new item's id, or null when its payload is refused (the caller then drops what would go below
   * it). Rows over a bound are left out of it with a warning each; they alone do not refuse it.
   */
  add(type: ItemType, parentId: string | null, payload: unknown, label = nameOf(payload)): string | null {
    const { result: parsed, leftOut } = parseKeepingRows(payloadSchemas[type], payload, label);
    for (const text of leftOut) this.warn(text);
    if (!parsed.success) {
      this.warn(withFullStop(`Skipped ${type} "${label}": ${firstIssueText(parsed.error)}`));
      return null;
    }
    const id = newEntityId();
    const sortKey = keyBetween(this.lastKey.get(parentId) ?? null, null);
    this.lastKey.set(parentId, sortKey);
    this.depth.set(id, this.folderDepthUnder(parentId) + (type === "folder" ? 1 : 0));
    this.items.push({ id, type, parentId, sortKey, payload: parsed.data as ItemPayload });
    return id;
  }
}
