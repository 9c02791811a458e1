import { Star } from "lucide-react";
import { IconButton } from "../../design/IconButton";
import { itemOnServer } from "../../sync/item-on-server";
import { favouritesActions, useIsFavourite } from "../../workspace/favourites-store";
import { useWorkbench } from "../workbench-context";

/** `inTree`: the tree is one stop in the tab order, so its stars are reached through the row's menu instead. */
export function FavouriteStar({ itemId, testId = `tree-star-${itemId}`, inTree = false }: { itemId: string; testId?: string; inTree?: boolean }) {
  const starred = useIsFavourite(itemId);
  const { store } = useWorkbench();
  return (
    <IconButton
      className={starred ? "vn-tree__star vn-tree__star--on" : "vn-tree__star"}
      data-testid={testId}
      tooltip={false}
      label={starred ? "Remove from favourites" : "Add to favourites"}
      aria-pressed={starred}
      tabIndex={inTree ? -1 : undefined}
      icon={<Star size={13} fill={starred ? "currentColor" : "none"} />}
      // Neither a click nor a press may reach the row: no opening, no drag.
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        void favouritesActions.toggle(itemId, () => itemOnServer(store, itemId));
      }}
    />
  );
}
