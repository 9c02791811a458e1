import { MOVE_ERROR_MESSAGES, validateParent } from "@velorn/shared";
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { Button } from "../../design/Button";
import { Dialog } from "../../design/Dialog";
import { useToast } from "../../design/Toast";
import { dialogActions, dialogsStore } from "../../settings/dialogs-store";
import { useSyncSnapshot } from "../../sync/sync-registry";
import { useWorkbench } from "../workbench-context";
import { itemName } from "./item-labels";
import { LocationPicker } from "./LocationPicker";
import { runTreeAction } from "./tree-action";

export function MoveItemDialog() {
  const { store } = useWorkbench();
  const toast = useToast();
  const itemId = useStore(dialogsStore, (state) => state.moveItem);
  const { items } = useSyncSnapshot(store);
  const item = itemId ? items.get(itemId) : undefined;
  const [choice, setChoice] = useState<string | null>(null);
  useEffect(() => setChoice(null), [itemId]);
  // An item deleted here or on another device has nowhere to go.
  if (!item || item.deleted) return null;

  const all = [...items.values()];
  const blocked = (id: string) => id === item.parentId || validateParent(all, item, id) !== null;
  const move = () => {
    if (!choice) return;
    const refusal = runTreeAction(toast, "Couldn't move the item", () => store.move(item.id, choice, null));
    if (refusal === undefined) return;
    if (refusal) toast(MOVE_ERROR_MESSAGES[refusal], "warning");
    else dialogActions.close();
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && dialogActions.close()}
      title={`Move “${itemName(item)}”`}
      size="md"
      testId="move-dialog"
      footer={
        <>
          <Button onClick={() => dialogActions.close()}>Cancel</Button>
          <Button variant="primary" data-testid="move-submit" disabled={!choice} onClick={move}>
            Move
          </Button>
        </>
      }
    >
      <LocationPicker key={item.id} store={store} value={choice} onChange={setChoice} disabled={blocked} testId="move-location" />
    </Dialog>
  );
}
