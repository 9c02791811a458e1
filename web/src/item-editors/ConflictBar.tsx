import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { useWorkbench } from "../workbench/workbench-context";
import { keepMine, takeTheirs } from "./item-document";
import "./item-editors.css";

export interface ConflictBarProps {
  itemId: string;
  /** What the item is, as the message names it: "request", "collection", "folder", "environment", "example". */
  noun: string;
  testId?: string;
}

/** Shown while someone else's change to the item stands against the one edited here. */
export function ConflictBar({ itemId, noun, testId = "conflict-bar" }: ConflictBarProps) {
  const { store } = useWorkbench();
  return (
    <Banner
      tone="warning"
      testId={testId}
      action={
        <span className="vn-conflict-bar__actions">
          <Button size="sm" variant="primary" onClick={() => keepMine(store, itemId)} data-testid="conflict-keep-mine">
            Keep mine
          </Button>
          <Button size="sm" variant="secondary" onClick={() => takeTheirs(itemId)} data-testid="conflict-use-theirs">
            Use theirs
          </Button>
        </span>
      }
    >
      {`This ${noun} was changed by someone else.`}
    </Banner>
  );
}
