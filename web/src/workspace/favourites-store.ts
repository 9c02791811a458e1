import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import { keyedTurns } from "../platform/keyed-turns";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { getServices } from "../api/services";
import { openLocalStore } from "../platform/local-store";
import { sameOwner, type StoreOwner } from "./workspace-owner";

export interface FavouritesState {
  owner: StoreOwner | null;
  ids: ReadonlySet<string>;
}

const initialState = (): FavouritesState => ({ owner: null, ids: new Set() });

export const favouritesStore = createStore<FavouritesState>(initialState);

async function cache(owner: StoreOwner, ids: ReadonlySet<string>): Promise<void> {
  try {
    await (await openLocalStore(owner.userId, getServices().bridge)).favourites.replace(owner.workspaceId, [...ids]);
  } catch {
    // The server keeps the list; the cache only serves offline starts.
  }
}

function stillOwner(owner: StoreOwner): boolean {
  return sameOwner(favouritesStore.getState().owner, owner);
}

// One item's server calls run in the order the user gave them: an un-star must not overtake the
// star it takes back while that one waits for its item to reach the server.
const inTurn = keyedTurns<string>();

export const favouritesActions = {
  /** The cached list at once, then the server's, which also refreshes the cache. */
  async load(userId: string, workspaceId: string): Promise<void> {
    const owner = { userId, workspaceId };
    favouritesStore.setState({ owner, ids: new Set() });
    try {
      const cached = await (await openLocalStore(userId, getServices().bridge)).favourites.list(workspaceId);
      if (stillOwner(owner)) favouritesStore.setState({ ids: new Set(cached) });
    } catch {
      // Nothing cached to show.
    }
    try {
      const { favourites } = await getServices().api.favourites.list(workspaceId);
      if (!stillOwner(owner)) return;
      const ids = new Set(favourites.map((favourite) => favourite.itemId));
      favouritesStore.setState({ ids });
      await cache(owner, ids);
    } catch {
      // The cached set stays.
    }
  },

  /**
   * Shows the change at once; takes it back if the server refuses or cannot be reached. `itemSaved`
   * resolves once the server holds the item: the server knows no item it has not been sent, so a
   * star given to a new request whose creation is still on its way waits for it.
   */
  async toggle(itemId: string, itemSaved: () => Promise<void> = async () => undefined): Promise<void> {
    const { owner, ids } = favouritesStore.getState();
    if (!owner) return;
    const adding = !ids.has(itemId);
    const flip = (set: ReadonlySet<string>, add: boolean) => {
      const next = new Set(set);
      if (add) next.add(itemId);
      else next.delete(itemId);
      return next;
    };
    const changed = flip(ids, adding);
    favouritesStore.setState({ ids: changed });
    const cached = cache(owner, changed);
    try {
      const { api } = getServices();
      await inTurn(itemId, async () => {
        if (!adding) return api.favourites.remove(itemId);
        await itemSaved();
        return api.favourites.add(itemId);
      });
    } catch {
      await cached;
      if (!stillOwner(owner)) return;
      const undone = flip(favouritesStore.getState().ids, !adding);
      favouritesStore.setState({ ids: undone });
      await cache(owner, undone);
      return;
    }
    await cached;
  },
};

export function useIsFavourite(itemId: string): boolean {
  return useStore(favouritesStore, (state) => state.ids.has(itemId));
}

registerSignOutReset("favourites", () => favouritesStore.setState(initialState()));
