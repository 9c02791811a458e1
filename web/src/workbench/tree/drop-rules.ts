// Where a dragged row lands: the zone under the pointer and the place that zone stands for.
import { compareSiblings, validateParent, type TreeItem } from "@velorn/shared";

export type DropZone = "before" | "inside" | "after";

export interface DropPlan {
  parentId: string | null;
  /** The sibling the item goes before; null for last. */
  beforeId: string | null;
}

export const DRAG_ACTIVATION_PX = 5;
export const DRAG_EXPAND_DELAY_MS = 600;

export const isContainer = (item: Pick<TreeItem, "type">) => item.type === "collection" || item.type === "folder";

/** Containers take the middle half as "inside"; other rows are split in two. */
export function dropZoneAt(item: Pick<TreeItem, "type">, offset: number, height: number): DropZone {
  const fraction = height === 0 ? 0.5 : offset / height;
  if (isContainer(item)) {
    if (fraction < 0.25) return "before";
    if (fraction > 0.75) return "after";
    return "inside";
  }
  return fraction < 0.5 ? "before" : "after";
}

export function planDrop(items: readonly TreeItem[], draggedId: string, targetId: string, zone: DropZone): DropPlan | null {
  if (draggedId === targetId) return null;
  const live = items.filter((item) => !item.deleted);
  const dragged = live.find((item) => item.id === draggedId);
  const target = live.find((item) => item.id === targetId);
  if (!dragged || !target) return null;
  let plan: DropPlan;
  if (zone === "inside") {
    if (!isContainer(target)) return null;
    plan = { parentId: target.id, beforeId: null };
  } else {
    const parentId = target.parentId;
    const siblings = live
      .filter((item) => item.parentId === parentId && item.id !== draggedId && (parentId !== null || item.type === dragged.type))
      .sort(compareSiblings);
    const at = siblings.findIndex((item) => item.id === targetId);
    const before = zone === "before" ? siblings[at] : siblings[at + 1];
    plan = { parentId, beforeId: before?.id ?? null };
  }
  return validateParent(live, dragged, plan.parentId) === null ? plan : null;
}
