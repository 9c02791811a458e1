import { z } from "zod";
import { EntityId, IsoDateTime } from "./fields";

export const FavouriteListQuery = z.object({ workspaceId: EntityId.optional() });
export type FavouriteListQuery = z.infer<typeof FavouriteListQuery>;

export const FavouriteDto = z.object({
  itemId: z.string(),
  workspaceId: z.string(),
  createdAt: IsoDateTime,
});
export type FavouriteDto = z.infer<typeof FavouriteDto>;

export const FavouriteListResponse = z.object({ favourites: z.array(FavouriteDto) });
export type FavouriteListResponse = z.infer<typeof FavouriteListResponse>;
