import { History, MoreHorizontal, Search, Trash2 } from "lucide-react";
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import { ConfirmDialog } from "../design/ConfirmDialog";
import { DropdownMenu } from "../design/DropdownMenu";
import { IconButton } from "../design/IconButton";
import { joinClasses } from "../design/join-classes";
import type { MenuEntry } from "../design/menu-entries";
import { MethodBadge } from "../design/MethodBadge";
import { Skeleton } from "../design/Skeleton";
import { useScrolledView } from "../design/use-scrolled-view";
import type { HistoryListing } from "../platform/history-entry";
import { dialogActions } from "../settings/dialogs-store";
import { useWorkbench } from "../workbench/workbench-context";
import { historyActions, historyStore } from "../workspace/history-store";
import { groupByDay, historyDayLabel, historyTime, type DayGroup } from "./history-days";
import { useLocalDay } from "./use-local-day";
import { FittedUrl } from "./FittedUrl";
import { openListedHistoryEntry } from "./history-reopen";
import { PanelEmpty, PanelRow, RowControls } from "./panel-parts";
import "./side-panels.css";

// Rows and day labels have fixed heights, so that only those in view are drawn: a history holds up
// to a thousand entries, and drawing them all held the panel up for more than half a second.
export const HISTORY_ROW_HEIGHT = 42;
export const HISTORY_LABEL_HEIGHT = 28;
const OVERSCAN_PX = 8 * HISTORY_ROW_HEIGHT;

interface PlacedDay {
  day: DayGroup<HistoryListing>;
  top: number;
  height: number;
}

function placeDays(days: readonly DayGroup<HistoryListing>[]): { placed: PlacedDay[]; height: number } {
  let top = 0;
  const placed = days.map((day) => {
    const height = HISTORY_LABEL_HEIGHT + day.entries.length * HISTORY_ROW_HEIGHT;
    const at = { day, top, height };
    top += height;
    return at;
  });
  return { placed, height: top };
}

/** Entries whose URL or method holds the trimmed filter, whatever the case; an empty filter keeps all. */
export function filterHistory(entries: readonly HistoryListing[], filter: string): readonly HistoryListing[] {
  const wanted = filter.trim().toLowerCase();
  if (wanted === "") return entries;
  return entries.filter((entry) => entry.url.toLowerCase().includes(wanted) || entry.method.toLowerCase().includes(wanted));
}

function HistoryRow({ entry, menu, onOpen }: { entry: HistoryListing; menu: MenuEntry[]; onOpen: () => void }) {
  const bad = entry.status === null || entry.status >= 400;
  return (
    <PanelRow testId={`history-row-${entry.id}`} title={entry.url} className="vn-history-row" onActivate={onOpen}>
      <MethodBadge method={entry.method} />
      <span className="vn-history-row__main">
        <FittedUrl url={entry.url} className="vn-history-row__url" />
        <span className="vn-history-row__meta">
          <span className={joinClasses("vn-history-row__status", bad ? "vn-history-row__status--bad" : "vn-history-row__status--good")} data-tone={bad ? "bad" : "good"}>
            {entry.status ?? "Error"}
          </span>
          <span className="vn-history-row__time">{historyTime(entry.createdAt)}</span>
        </span>
      </span>
      <RowControls>
        <DropdownMenu
          align="end"
          entries={menu}
          trigger={
            <IconButton
              className="vn-panel-row__more"
              data-testid={`history-menu-${entry.id}`}
              label="History entry actions"
              tooltip={false}
              icon={<MoreHorizontal size={14} />}
            />
          }
        />
      </RowControls>
    </PanelRow>
  );
}

/** The requests sent from this device in this workspace, newest day first. */
export function HistoryPanel() {
  const { workspace, userId, canEditItems } = useWorkbench();
  const { entries, loaded } = useStore(historyStore);
  const [filter, setFilter] = useState("");
  const [confirmingClear, setConfirmingClear] = useState(false);
  const matching = useMemo(() => filterHistory(entries, filter), [entries, filter]);
  const groups = useMemo(() => groupByDay(matching), [matching]);
  const layout = useMemo(() => placeDays(groups), [groups]);
  const now = useLocalDay();

  const { scroller, view, onScroll } = useScrolledView();
  const drawnFrom = view.top - OVERSCAN_PX;
  const drawnTo = view.top + view.height + OVERSCAN_PX;

  const open = (entry: HistoryListing) => openListedHistoryEntry(userId, workspace.id, entry);
  const menuFor = (entry: HistoryListing): MenuEntry[] => [
    { label: "Open in new tab", testId: "history-open", onSelect: () => void open(entry) },
    ...(canEditItems
      ? [
          {
            label: "Save to collection",
            testId: "history-save",
            onSelect: () =>
              void open(entry).then((tabId) => {
                if (tabId !== null) dialogActions.openSave(tabId);
              }),
          },
        ]
      : []),
    { kind: "separator" },
    { label: "Delete", testId: "history-delete", danger: true, onSelect: () => void historyActions.remove(userId, entry.id) },
  ];

  return (
    <section className="vn-sidebar-panel" aria-label="History" data-testid="history-panel">
      <div className="vn-sidebar-panel__header">
        <span>History</span>
        {entries.length > 0 && (
          <span className="vn-sidebar-panel__actions">
            <IconButton label="Clear all history" data-testid="history-clear" icon={<Trash2 size={14} />} onClick={() => setConfirmingClear(true)} />
          </span>
        )}
      </div>
      <label className="vn-panel-filter">
        <Search size={14} className="vn-panel-filter__icon" aria-hidden="true" />
        <input
          className="vn-panel-filter__input"
          type="text"
          placeholder="Filter by URL or method"
          aria-label="Filter history"
          data-testid="history-filter"
          spellCheck={false}
          value={filter}
          onChange={(event) => setFilter(event.target.value)}
        />
      </label>
      <div className="vn-panel-list" ref={scroller} onScroll={onScroll}>
        {!loaded && (
          <div className="vn-panel-list__skeleton">
            <Skeleton width="70%" />
          </div>
        )}
        {loaded && entries.length === 0 && (
          <PanelEmpty testId="history-empty" icon={<History size={20} />}>
            Requests you send appear here. History stays on this device.
          </PanelEmpty>
        )}
        {loaded && entries.length > 0 && matching.length === 0 && (
          <PanelEmpty testId="history-no-match">No history matches “{filter.trim()}”.</PanelEmpty>
        )}
        {loaded && groups.length > 0 && (
          <div className="vn-history-days" style={{ height: layout.height }}>
            {layout.placed
              .filter(({ top, height }) => top + height > drawnFrom && top < drawnTo)
              .map(({ day, top, height }) => {
                const rowsTop = top + HISTORY_LABEL_HEIGHT;
                const first = Math.max(0, Math.floor((drawnFrom - rowsTop) / HISTORY_ROW_HEIGHT));
                const last = Math.min(day.entries.length, Math.ceil((drawnTo - rowsTop) / HISTORY_ROW_HEIGHT));
                return (
                  <div
                    key={day.dayKey}
                    className="vn-history-group"
                    style={{ top, height }}
                    data-testid={`history-group-${day.dayKey}`}
                    role="group"
                    aria-label={historyDayLabel(day.dayKey, now)}
                  >
                    <div className="vn-history-group__label">{historyDayLabel(day.dayKey, now)}</div>
                    <div style={{ height: first * HISTORY_ROW_HEIGHT }} />
                    {day.entries.slice(first, last).map((entry) => (
                      <HistoryRow key={entry.id} entry={entry} menu={menuFor(entry)} onOpen={() => void open(entry)} />
                    ))}
                  </div>
                );
              })}
          </div>
        )}
      </div>
      <ConfirmDialog
        open={confirmingClear}
        onOpenChange={setConfirmingClear}
        title="Clear all history?"
        message="Every history entry for this workspace on this device will be deleted. This can't be undone."
        confirmLabel="Clear all"
        onConfirm={() => {
          setConfirmingClear(false);
          void historyActions.clear(userId, workspace.id);
        }}
      />
    </section>
  );
}
