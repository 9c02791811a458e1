import { useEffect, useState } from "react";
import { Button } from "../design/Button";
import { useToast } from "../design/Toast";
import { saveDocument } from "../editor/editor-document";
import { useSyncSnapshot } from "../sync/sync-registry";
import { useWorkbench } from "../workbench/workbench-context";

export interface SaveButtonProps {
  tabId: string;
  dirty: boolean;
  testId: string;
  /** Whether the save goes through the engine, whose sending the button waits for. */
  waitsForEngine?: boolean;
  size?: "sm" | "md";
  variant?: "primary" | "secondary";
}

/** Saves the tab's document; busy after a save until the engine has sent it. */
export function SaveButton({ tabId, dirty, testId, waitsForEngine = true, size = "sm", variant = "primary" }: SaveButtonProps) {
  const { store } = useWorkbench();
  const { status } = useSyncSnapshot(store);
  const [waiting, setWaiting] = useState(false);
  const toast = useToast();
  // A status that moves on from "saving" ends the wait; one that has not reached it yet keeps it.
  useEffect(() => {
    if (status !== "saving") setWaiting(false);
  }, [status]);

  const save = () => {
    const outcome = saveDocument(store, tabId);
    if (typeof outcome === "object") toast(outcome.refused, "danger");
    else if (outcome === "saved" && waitsForEngine) setWaiting(true);
  };
  return (
    <Button size={size} variant={variant} disabled={!dirty} loading={waiting && status === "saving"} onClick={save} data-testid={testId}>
      Save
    </Button>
  );
}
