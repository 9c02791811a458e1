import { ancestorsOf, type WorkspaceItem } from "@velorn/shared";
import { useStore } from "zustand";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { useToast } from "../design/Toast";
import { useSyncSnapshot } from "../sync/sync-registry";
import { itemName } from "../workbench/tree/item-labels";
import { useWorkbench } from "../workbench/workbench-context";
import { memberDisplayName } from "../workspace/member-display";
import { tabsStore } from "../workspace/tabs-store";
import { useMembers } from "../workspace/workspace-queries";
import { keepMine, takeTheirs } from "./item-document";
import "./item-editors.css";

export interface ConflictBarProps {
  itemId: string;
  /** What the item is, as the message names it: "request", "collection", "folder", "environment", "example". */
  noun: string;
  testId?: string;
}

/** The folder or collection whose delete took the item with it: the highest of the deleted ones right above it. */
function deletedWith(items: ReadonlyMap<string, WorkspaceItem>, itemId: string): WorkspaceItem | undefined {
  let cause: WorkspaceItem | undefined;
  for (const ancestor of ancestorsOf(items, itemId)) {
    if (!ancestor.deleted) break;
    cause = ancestor;
  }
  return cause;
}

/**
 * Who made the server's version and when, from its record, for the user to weigh it, and the folder
 * whose delete it came with; a member no longer listed goes unnamed.
 */
function useChangeDetail(current: Pick<WorkspaceItem, "id" | "updatedBy" | "updatedAt" | "deleted"> | undefined): string {
  const { store, workspace } = useWorkbench();
  const { items } = useSyncSnapshot(store);
  const members = useMembers(workspace.id).data;
  if (!current) return "";
  const member = members?.find((each) => each.userId === current.updatedBy);
  const when = new Date(current.updatedAt).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
  const cause = current.deleted ? deletedWith(items, current.id) : undefined;
  const what = current.deleted ? (cause ? `Deleted with the ${cause.type} “${itemName(cause)}”` : "Deleted") : "Saved";
  return member ? `${what} by ${memberDisplayName(member)} on ${when}.` : `${what} on ${when}.`;
}

/** Shown while someone else's change to the item, or their deletion of it, stands against the one edited here. */
export function ConflictBar({ itemId, noun, testId = "conflict-bar" }: ConflictBarProps) {
  const { store, userId, workspace } = useWorkbench();
  const toast = useToast();
  const current = useStore(tabsStore, (state) => state.conflictEvents[itemId]?.current);
  const deleted = current?.deleted === true;
  const detail = useChangeDetail(current);
  const keep = () => {
    if (!keepMine(store, { userId, workspaceId: workspace.id }, itemId)) toast("This example can't be brought back: its request was deleted too.", "danger");
  };
  return (
    <Banner
      tone="warning"
      testId={deleted ? "conflict-deleted" : testId}
      action={
        <span className="vn-conflict-bar__actions">
          <Button size="sm" variant="primary" onClick={keep} data-testid="conflict-keep-mine">
            Keep mine
          </Button>
          <Button size="sm" variant="secondary" onClick={() => takeTheirs(itemId)} data-testid="conflict-use-theirs">
            Use theirs
          </Button>
        </span>
      }
    >
      {deleted ? `This ${noun} was deleted by someone else.` : `This ${noun} was changed by someone else.`}
      {detail && ` ${detail}`}
    </Banner>
  );
}
