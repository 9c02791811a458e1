// What the convergence test's driver and its device processes say to each other, one JSON object a
// line, and how an edit leaves its trace in the item: every edit appends its mark (the edit's label
// and the item's parent after it) to the item's description, so that an item's content carries the
// list of edits it was built on.
import type { ItemPayload, ItemTreeNode, ItemType, WorkspaceItem } from "@velorn/shared";

export type DeviceCommand =
  | { do: "update"; id: string; mark: string }
  | { do: "create"; type: Extract<ItemType, "request" | "folder" | "collection">; parentId: string | null; mark: string }
  /** `before`: which of the new parent's children the item goes before, counted round; null for the end. */
  | { do: "move"; id: string; parentId: string; before: number | null; mark: string }
  | { do: "remove"; id: string }
  /** The user's choice on an offered conflict; "mine" is a new edit with its own mark. */
  | { do: "resolve"; id: string; choice: "mine" | "theirs"; mark: string }
  /** Sends what waits and pulls, in the background. */
  | { do: "sync" }
  /** The process kills itself outright just before its `write`th write to its file from now. */
  | { do: "killBeforeWrite"; write: number }
  /** Sends everything and pulls, the user's Retry after an error, and answers once done. */
  | { do: "heal" }
  | { do: "state" };

export interface EditResult {
  /** False when the device had nothing to apply it to (the item gone or unreadable here). */
  applied: boolean;
  /** The item the edit made or changed. */
  id?: string;
  /** For a delete: the marks of everything it deleted, as this device showed them. */
  seen?: string[];
}

export interface ItemState {
  id: string;
  type: ItemType;
  parentId: string | null;
  collectionId: string | null;
  sortKey: string;
  version: number;
  deleted: boolean;
  payload: ItemPayload | null;
}

export interface DeviceState {
  status: string;
  lastErrorCode: string | null;
  pending: boolean;
  items: ItemState[];
  /** The tree as the device shows it: each shown parent's children in their order, the root's under "". */
  order: Record<string, string[]>;
}

/** Each parent's children in the order the tree shows them, the root's under "". */
export function orderOf(tree: readonly ItemTreeNode[]): Record<string, string[]> {
  const order: Record<string, string[]> = {};
  const walk = (parent: string, nodes: readonly ItemTreeNode[]) => {
    order[parent] = nodes.map((node) => node.item.id);
    for (const node of nodes) if (node.children.length > 0) walk(node.item.id, node.children);
  };
  walk("", tree);
  return order;
}

export type DeviceReply = { n: number; ok: true; result: unknown } | { n: number; ok: false; error: string };

/**
 * An edit made on the device, told before it is written to the file: should the device die before
 * it answers, its writes may have reached the file, and the edit may yet go out after a restart.
 */
export interface DeviceMade {
  n: number;
  made: EditResult;
}

/** Something the device told its user unasked: a conflict offered, a change refused. */
export type DeviceEvent =
  | { event: "ready" }
  | { event: "conflict"; id: string; localMarks: string[] }
  | { event: "refused"; id: string; code: string; localMarks: string[] };

/** The tail of an id, enough to tell the workspace's few parents apart in a mark. */
const parentTag = (parentId: string | null) => (parentId === null ? "root" : parentId.slice(-8));

export function marksOf(item: Pick<WorkspaceItem, "payload"> | undefined): string[] {
  const description = (item?.payload as { description?: unknown } | null | undefined)?.description;
  return typeof description === "string" && description !== "" ? description.split(" ") : [];
}

/** The edit's label of a mark ("e12" of "e12@1a2b3c4d"). */
export const labelOf = (mark: string) => mark.split("@")[0]!;

/** Whether the item's place matches the parent its last mark recorded. */
export function placedAsMarked(item: Pick<WorkspaceItem, "payload" | "parentId">): boolean {
  const last = marksOf(item).at(-1);
  return last === undefined || last.split("@")[1] === parentTag(item.parentId);
}

/** The payload with the marks given and then this edit's own, named after the edit for readable dumps. */
export function marked(payload: ItemPayload, marks: readonly string[], label: string, parentId: string | null): ItemPayload {
  return { ...payload, name: label, description: [...marks, `${label}@${parentTag(parentId)}`].join(" ") } as ItemPayload;
}
