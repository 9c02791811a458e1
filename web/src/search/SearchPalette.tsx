import * as RadixDialog from "@radix-ui/react-dialog";
import { Folder, Library, Star } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { useStore } from "zustand";
import { joinClasses } from "../design/join-classes";
import { MethodBadge } from "../design/MethodBadge";
import { useBridge } from "../platform/bridge-context";
import { sendRequest } from "../requests/send-request";
import { isMacPlatform, shortcutActionFor } from "../settings/shortcuts";
import { useSyncSnapshot } from "../sync/sync-registry";
import { useWorkbench } from "../workbench/workbench-context";
import { favouritesStore } from "../workspace/favourites-store";
import { recentStore } from "../workspace/recent-store";
import { tabActions } from "../workspace/tabs-store";
import { highlightTerms } from "./highlight-terms";
import { idleRows, queryRows, type PaletteRow } from "./palette-rows";
import { useSearchIndex } from "./use-search-index";
import "./search-palette.css";

export interface SearchPaletteProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

const NO_IDS: readonly string[] = [];

function RowIcon({ row }: { row: PaletteRow }) {
  if (row.kind === "request") return <MethodBadge method={row.method} />;
  const Icon = row.kind === "collection" ? Library : Folder;
  const label = row.kind === "collection" ? "Collection" : "Folder";
  return (
    <span className="vn-search__kind" role="img" aria-label={label}>
      <Icon size={14} aria-hidden="true" />
    </span>
  );
}

export function SearchPalette({ open, onOpenChange }: SearchPaletteProps) {
  const { workspace, store, userId, appVersion } = useWorkbench();
  const bridge = useBridge();
  const snapshot = useSyncSnapshot(store);
  const { index, items, indexing, progress } = useSearchIndex(snapshot.items, open);
  const recent = useStore(recentStore, (state) => state.byWorkspace[workspace.id]);
  const recentIds = recent?.userId === userId ? recent.ids : NO_IDS;
  const favouriteIds = useStore(favouritesStore, (state) => state.ids);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const [wasOpen, setWasOpen] = useState(open);
  if (open !== wasOpen) {
    setWasOpen(open);
    if (open) {
      setQuery("");
      setActive(0);
    }
  }

  const sections = useMemo(
    // `progress` stands for the index's contents, which grow while it is being built.
    () => (query.trim() === "" ? idleRows({ get: (id) => store.get(id), items }, recentIds, favouriteIds) : queryRows(index, query)),
    [query, index, items, store, recentIds, favouriteIds, progress],
  );
  const rows = useMemo(() => sections.flatMap((section) => section.rows), [sections]);
  const activeRow = Math.min(active, rows.length - 1);

  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);

  const openRow = (row: PaletteRow | undefined, andSend: boolean) => {
    if (!row) return;
    tabActions.open(userId, workspace.id, row.id);
    onOpenChange(false);
    if (andSend && row.kind === "request") void sendRequest(bridge, store, row.id, appVersion);
  };

  // The keys are taken on the window before anything else sees them: the command key with Enter is
  // also the editors' send shortcut, which must not send the active tab while the palette opens a row.
  const keys = useRef({ rows, activeRow, openRow });
  keys.current = { rows, activeRow, openRow };
  useEffect(() => {
    const mac = isMacPlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.target === null || event.target !== inputRef.current) return;
      const { rows: shown, activeRow: at, openRow: openAt } = keys.current;
      if (shortcutActionFor(event, mac) === "send") {
        event.preventDefault();
        event.stopImmediatePropagation();
        openAt(shown[at], true);
      } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        const step = event.key === "ArrowDown" ? 1 : -1;
        setActive(Math.max(0, Math.min(shown.length - 1, at + step)));
      } else if (event.key === "Enter" && !event.isComposing) {
        event.preventDefault();
        openAt(shown[at], false);
      }
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);

  useEffect(() => {
    listRef.current?.querySelector(`[data-row-index="${activeRow}"]`)?.scrollIntoView({ block: "nearest" });
  }, [activeRow, rows]);

  const commandKey = isMacPlatform() ? "⌘" : "Ctrl";
  const commandHeld = (event: MouseEvent) => (isMacPlatform() ? event.metaKey : event.ctrlKey);
  const trimmed = query.trim();
  let position = 0;

  return (
    <RadixDialog.Root open={open} onOpenChange={onOpenChange}>
      <RadixDialog.Portal>
        <RadixDialog.Overlay className="vn-dialog__overlay" />
        <RadixDialog.Content className="vn-search" data-testid="search-palette" aria-describedby={undefined}>
          <RadixDialog.Title className="vn-search__title">Search</RadixDialog.Title>
          <input
            ref={inputRef}
            className="vn-search__input"
            data-testid="search-input"
            type="text"
            role="combobox"
            aria-expanded={rows.length > 0}
            aria-controls="vn-search-results"
            aria-activedescendant={rows.length > 0 ? `vn-search-row-${activeRow}` : undefined}
            aria-autocomplete="list"
            aria-label="Search requests, collections and folders"
            placeholder="Search requests, collections and folders…"
            spellCheck={false}
            autoComplete="off"
            value={query}
            onChange={(event) => {
              setQuery(event.target.value);
              setActive(0);
            }}
          />
          {indexing && trimmed !== "" && (
            <p className="vn-search__indexing" role="status" data-testid="search-indexing">
              Still indexing this workspace: more may match.
            </p>
          )}
          <div ref={listRef} id="vn-search-results" className="vn-search__results" role="listbox" aria-label="Results">
            {sections.map((section) => (
              <div key={section.title} role="group" aria-label={section.title} className="vn-search__section">
                <div className="vn-search__section-title" aria-hidden="true">
                  {section.title}
                </div>
                {section.rows.map((row) => {
                  const at = position++;
                  const selected = at === activeRow;
                  const meta = [row.location, row.url].filter((part) => part !== "");
                  return (
                    <div
                      key={`${section.title}:${row.id}`}
                      id={`vn-search-row-${at}`}
                      role="option"
                      aria-selected={selected}
                      data-testid={`search-result-${row.id}`}
                      data-row-index={at}
                      className={joinClasses("vn-search__row", selected && "vn-search__row--active")}
                      onMouseMove={() => at !== activeRow && setActive(at)}
                      // Keep the focus in the input, so the keys go on working after a click.
                      onMouseDown={(event) => event.preventDefault()}
                      onClick={(event) => openRow(row, commandHeld(event))}
                    >
                      <RowIcon row={row} />
                      <span className="vn-search__text">
                        <span className="vn-search__name">
                          <span className="vn-search__name-text">{highlightTerms(row.name, row.terms)}</span>
                          {favouriteIds.has(row.id) && <Star size={12} className="vn-search__star" aria-label="Favourite" fill="currentColor" />}
                        </span>
                        {meta.length > 0 && (
                          <span className="vn-search__meta">
                            {row.location !== "" && <span className="vn-search__location">{highlightTerms(row.location, row.terms)}</span>}
                            {row.url !== "" && <span className="vn-search__url">{highlightTerms(row.url, row.terms)}</span>}
                          </span>
                        )}
                      </span>
                    </div>
                  );
                })}
              </div>
            ))}
            {rows.length === 0 && trimmed !== "" && (
              <p className="vn-search__message" data-testid="search-empty">
                Nothing matches “{trimmed}”.
              </p>
            )}
            {rows.length === 0 && trimmed === "" && (
              <p className="vn-search__message">
                Type to search. Filters: <code>method:POST</code>, <code>in:Collection</code>.
              </p>
            )}
          </div>
          <footer className="vn-search__footer">
            <span>
              <kbd>↑↓</kbd> to navigate
            </span>
            <span>
              <kbd>↵</kbd> to open
            </span>
            <span>
              <kbd>{commandKey}</kbd>
              <kbd>↵</kbd> to open and send
            </span>
          </footer>
        </RadixDialog.Content>
      </RadixDialog.Portal>
    </RadixDialog.Root>
  );
}
