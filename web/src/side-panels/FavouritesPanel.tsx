import type { RequestPayload, WorkspaceItem } from "@velorn/shared";
import { Star } from "lucide-react";
import { useMemo } from "react";
import { useStore } from "zustand";
import { MethodBadge } from "../design/MethodBadge";
import { useSyncSnapshot } from "../sync/sync-registry";
import { FavouriteStar } from "../workbench/tree/FavouriteStar";
import { isUndecryptable } from "../workbench/tree/item-labels";
import { useWorkbench } from "../workbench/workbench-context";
import { favouritesStore } from "../workspace/favourites-store";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { PanelEmpty, PanelRow, RowControls } from "./panel-parts";
import "./side-panels.css";

type StarredRequest = WorkspaceItem & { payload: RequestPayload };

/** The starred items that are readable requests, by name in the user's collation. */
export function starredRequests(ids: ReadonlySet<string>, items: ReadonlyMap<string, WorkspaceItem>): StarredRequest[] {
  const starred: StarredRequest[] = [];
  for (const id of ids) {
    const item = items.get(id);
    if (item && !item.deleted && item.type === "request" && item.payload && !isUndecryptable(item)) starred.push(item as StarredRequest);
  }
  const collator = new Intl.Collator();
  return starred.sort((a, b) => collator.compare(a.payload.name, b.payload.name));
}

export function FavouritesPanel() {
  const { workspace, store, userId } = useWorkbench();
  const snapshot = useSyncSnapshot(store);
  const ids = useStore(favouritesStore, (state) => state.ids);
  const activeTab = useStore(tabsStore, (state) => state.byWorkspace[workspace.id]?.active ?? null);
  const requests = useMemo(() => starredRequests(ids, snapshot.items), [ids, snapshot.items]);

  return (
    <section className="vn-sidebar-panel" aria-label="Favourites" data-testid="favourites-panel">
      <div className="vn-sidebar-panel__header">
        <span>Favourites</span>
      </div>
      <div className="vn-panel-list">
        {requests.length === 0 ? (
          <PanelEmpty testId="favourites-empty" icon={<Star size={20} />}>
            Star a request to keep it here.
          </PanelEmpty>
        ) : (
          requests.map((request) => (
            <PanelRow
              key={request.id}
              testId={`fav-row-${request.id}`}
              title={request.payload.url}
              selected={request.id === activeTab}
              onActivate={() => tabActions.open(userId, workspace.id, request.id)}
            >
              <MethodBadge method={request.payload.method} />
              <span className="vn-panel-row__name">{request.payload.name}</span>
              <RowControls>
                <FavouriteStar itemId={request.id} testId={`fav-star-${request.id}`} />
              </RowControls>
            </PanelRow>
          ))
        )}
      </div>
    </section>
  );
}
