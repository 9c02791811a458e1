import { copyName } from "@velorn/shared";
import { Plus } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import { Button } from "../../design/Button";
import { Dialog } from "../../design/Dialog";
import { IconButton } from "../../design/IconButton";
import type { MenuEntry } from "../../design/menu-entries";
import { useToast } from "../../design/Toast";
import { getCurrentDocument, getRequestDocument, isDocumentDirty, saveDocument } from "../../editor/editor-document";
import { useBridge } from "../../platform/bridge-context";
import { sendRequest } from "../../requests/send-request";
import { dialogActions } from "../../settings/dialogs-store";
import { shortcutLabel } from "../../settings/shortcuts";
import { useShortcuts } from "../../settings/use-shortcuts";
import { useSyncSnapshot } from "../../sync/sync-registry";
import { urlFocusMark } from "../url-focus-mark";
import { ActiveTabEditor } from "./ActiveTabEditor";
import { OpenTab, tabName } from "./OpenTab";
import { useWorkbench } from "../../workbench/workbench-context";
import { isDraftId, tabActions, tabsStore } from "../../workspace/tabs-store";
import "./tabs-bar.css";

const KEPT_TYPES: ReadonlySet<string> = new Set(["collection", "folder", "request", "example", "environment"]);
const DRAFT_LIMIT_TEXT = "You can have up to 50 unsaved requests. Save or close some first.";
const isGlobalsId = (id: string) => id.startsWith("globals:");

export function TabsBar() {
  const { workspace, store, userId, canEditItems, openSettings, appVersion } = useWorkbench();
  const bridge = useBridge();
  const snapshot = useSyncSnapshot(store);
  const strip = useStore(tabsStore, (state) => state.byWorkspace[workspace.id]);
  // Followed so that the tab of an item deleted elsewhere closes once its conflict is resolved.
  const conflicts = useStore(tabsStore, (state) => state.conflicts);
  const toast = useToast();
  const [closing, setClosing] = useState<string | null>(null);
  const tabList = useRef<HTMLDivElement>(null);
  const open = strip?.userId === userId ? strip.open : [];
  const active = strip?.userId === userId ? strip.active : null;

  // A tab scrolls itself into view when it becomes active, which on start-up is before the strip has
  // its width; every new size of the strip brings the active tab back into view.
  useEffect(() => {
    const element = tabList.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() =>
      element.querySelector('[role="tab"][aria-selected="true"]')?.scrollIntoView?.({ block: "nearest", inline: "nearest" }),
    );
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  // The strip has no scrollbar: an upright wheel moves it sideways.
  useEffect(() => {
    const element = tabList.current;
    if (!element) return;
    const scrollSideways = (event: WheelEvent) => {
      if (event.deltaY === 0 || Math.abs(event.deltaX) >= Math.abs(event.deltaY)) return;
      event.preventDefault();
      element.scrollLeft += event.deltaY;
    };
    element.addEventListener("wheel", scrollSideways, { passive: false });
    return () => element.removeEventListener("wheel", scrollSideways);
  }, []);

  useEffect(() => {
    if (!snapshot.loaded) return;
    // A delete closes the tabs of what it takes away once the server accepts it: refused, all of it stays.
    // Judged on the engine's state now, not on the snapshot this render drew: a refusal taken in since
    // has already brought the items back, and a drawn "deleted" beside a live item closed their tabs.
    const held = (id: string) => {
      const live = store.get(id);
      if (live) return KEPT_TYPES.has(live.type);
      const shown = snapshot.items.get(id);
      return shown !== undefined && store.isDeletePending(id) && KEPT_TYPES.has(shown.type);
    };
    tabActions.retain(userId, workspace.id, (id) => isDraftId(id) || isGlobalsId(id) || held(id));
  }, [snapshot, conflicts, store, userId, workspace.id]);

  const close = (id: string) => {
    if (canEditItems && isDocumentDirty(store, id)) setClosing(id);
    else tabActions.close(userId, workspace.id, id);
  };
  const openDraft = (fields?: Record<string, unknown>) => {
    const draftId = tabActions.openDraft(userId, workspace.id, fields);
    if (draftId === null) toast(DRAFT_LIMIT_TEXT, "warning");
    return draftId;
  };
  // A new empty request is there to be typed into: its editor starts in the URL field.
  const openNewRequest = () => {
    const draftId = openDraft();
    if (draftId !== null) urlFocusMark.set(draftId);
  };
  const duplicate = (id: string) => {
    const request = getRequestDocument(store, id);
    if (request) openDraft({ ...request, name: copyName(request.name) });
  };

  // A draft tab has no place in the tree yet: saving it asks where it goes.
  const save = (id: string) => {
    const outcome = saveDocument(store, id);
    if (outcome === "needs-location") dialogActions.openSave(id, "save");
    else if (typeof outcome === "object") toast(outcome.refused, "danger");
    return outcome;
  };

  useShortcuts({
    send: () => {
      if (active) void sendRequest(bridge, store, active, appVersion);
    },
    // A viewer's edits cannot be saved.
    save: canEditItems
      ? () => {
          if (active) save(active);
        }
      : undefined,
    closeTab: () => {
      if (active) close(active);
    },
    nextTab: () => {
      if (open.length >= 2) tabActions.cycle(userId, workspace.id, 1);
    },
    prevTab: () => {
      if (open.length >= 2) tabActions.cycle(userId, workspace.id, -1);
    },
    settings: openSettings,
    newTab: canEditItems ? openNewRequest : undefined,
  });

  const menuFor = (id: string): MenuEntry[] => {
    const clean = (other: string) => !isDocumentDirty(store, other);
    const entries: MenuEntry[] = [
      { label: "Close", shortcut: shortcutLabel(["Mod", "W"]), testId: "tab-menu-close", onSelect: () => close(id) },
      { label: "Close others", testId: "tab-menu-close-others", onSelect: () => tabActions.closeMany(userId, workspace.id, open.filter((other) => other !== id && clean(other))) },
      { label: "Close all", testId: "tab-menu-close-all", onSelect: () => tabActions.closeMany(userId, workspace.id, open.filter(clean)) },
    ];
    const isRequest = isDraftId(id) || snapshot.items.get(id)?.type === "request";
    if (isRequest && canEditItems) entries.push({ kind: "separator" }, { label: "Duplicate tab", testId: "tab-menu-duplicate", onSelect: () => duplicate(id) });
    return entries;
  };

  const closingDocument = closing ? getCurrentDocument(store, closing) : undefined;

  return (
    <div className="vn-tabs-area">
      <div className="vn-tabs-bar">
        <div ref={tabList} className="vn-tabs-bar__strip" role="tablist" aria-label="Open tabs">
          {open.map((id) => (
            <OpenTab
              key={id}
              id={id}
              type={isDraftId(id) ? "request" : isGlobalsId(id) ? "globals" : (snapshot.items.get(id)?.type ?? "")}
              active={id === active}
              entries={menuFor(id)}
              onActivate={() => tabActions.activate(userId, workspace.id, id)}
              onClose={() => close(id)}
            />
          ))}
        </div>
        {canEditItems && <IconButton label={`New request (${shortcutLabel(["Mod", "T"])})`} icon={<Plus size={16} />} data-testid="tabs-new" onClick={openNewRequest} />}
      </div>
      <ActiveTabEditor onClose={close} />
      <Dialog
        open={closingDocument !== undefined}
        onOpenChange={(next) => !next && setClosing(null)}
        title="Unsaved changes"
        description={`Do you want to save changes to “${closingDocument ? tabName(closingDocument) : ""}”?`}
        testId="tab-unsaved-dialog"
        // A closed tab's button is gone: the focus goes to the tab that is active now.
        returnFocus={() => tabList.current?.querySelector<HTMLElement>('[role="tab"][aria-selected="true"]')}
        footer={
          <>
            <Button variant="ghost" data-testid="tab-unsaved-discard" onClick={() => (tabActions.close(userId, workspace.id, closing!), setClosing(null))}>
              Don't save
            </Button>
            <Button variant="secondary" data-testid="tab-unsaved-cancel" onClick={() => setClosing(null)}>
              Cancel
            </Button>
            <Button
              variant="primary"
              data-dialog-focus=""
              data-testid="tab-unsaved-save"
              onClick={() => {
                // A draft tab first needs a place to live, and a refused save keeps its draft: both stay open.
                const outcome = save(closing!);
                if (outcome === "saved" || outcome === "clean") tabActions.close(userId, workspace.id, closing!);
                setClosing(null);
              }}
            >
              Save
            </Button>
          </>
        }
      />
    </div>
  );
}
