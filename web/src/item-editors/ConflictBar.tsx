import { useStore } from "zustand";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { useToast } from "../design/Toast";
import { useWorkbench } from "../workbench/workbench-context";
import { tabsStore } from "../workspace/tabs-store";
import { keepMine, takeTheirs } from "./item-document";
import "./item-editors.css";

export interface ConflictBarProps {
  itemId: string;
  /** What the item is, as the message names it: "request", "collection", "folder", "environment", "example". */
  noun: string;
  testId?: string;
}

/** Shown while someone else's change to the item, or their deletion of it, stands against the one edited here. */
export function ConflictBar({ itemId, noun, testId = "conflict-bar" }: ConflictBarProps) {
  const { store, userId, workspace } = useWorkbench();
  const toast = useToast();
  const deleted = useStore(tabsStore, (state) => state.conflictEvents[itemId]?.current.deleted === true);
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
    </Banner>
  );
}
