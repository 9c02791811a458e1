import { Star } from "lucide-react";
import { IconButton } from "../../design/IconButton";
import { favouritesActions, useIsFavourite } from "../../workspace/favourites-store";

export function FavouriteStar({ itemId, testId = `tree-star-${itemId}` }: { itemId: string; testId?: string }) {
  const starred = useIsFavourite(itemId);
  return (
    <IconButton
      className={starred ? "vn-tree__star vn-tree__star--on" : "vn-tree__star"}
      data-testid={testId}
      tooltip={false}
      label={starred ? "Remove from favourites" : "Add to favourites"}
      aria-pressed={starred}
      icon={<Star size={13} fill={starred ? "currentColor" : "none"} />}
      // Neither a click nor a press may reach the row: no opening, no drag.
      onPointerDown={(event) => event.stopPropagation()}
      onClick={(event) => {
        event.stopPropagation();
        void favouritesActions.toggle(itemId);
      }}
    />
  );
}
