import type { HttpHeader } from "@velorn/shared";
import { createStore } from "zustand/vanilla";
import { localStoreFallbackStore } from "../platform/local-store";
import { registerSignOutReset } from "../platform/sign-out-resets";

export const CONSOLE_LIMIT = 5000;

/** A line of the console as it is added; the store gives it its running `id`. */
export type NewConsoleEntry =
  | {
      kind: "request";
      ts: number;
      method: string;
      url: string;
      requestHeaders: HttpHeader[];
      requestBody?: string;
      status?: number;
      durationMs?: number;
      responseHeaders?: HttpHeader[];
      responseBody?: string;
      error?: string;
      source?: string;
    }
  | { kind: "log"; ts: number; level: "log" | "info" | "warn" | "error"; text: string; source: string }
  | { kind: "error"; ts: number; text: string; source: string };

export type ConsoleEntry = NewConsoleEntry & { id: number };

interface ConsoleState {
  /** The newest entries, oldest first. */
  items: ConsoleEntry[];
  /** Whether the drawer shows. */
  open: boolean;
}

/** The application run's console, in memory only. */
export const consoleStore = createStore<ConsoleState>(() => ({ items: [], open: false }));

// Ids count for the whole run.
let nextEntryId = 1;

export function addConsoleEntries(...entries: NewConsoleEntry[]): void {
  const added = entries.map((entry) => ({ ...entry, id: nextEntryId++ }));
  consoleStore.setState((state) => ({ items: [...state.items, ...added].slice(-CONSOLE_LIMIT) }));
}

export function clearConsole(): void {
  consoleStore.setState({ items: [] });
}

// Console lines carry the last user's requests, headers and bodies: they go with the session.
registerSignOutReset("console", clearConsole);

localStoreFallbackStore.subscribe(({ reason }, previous) => {
  if (reason === null || reason === previous.reason) return;
  addConsoleEntries({
    kind: "error",
    ts: Date.now(),
    source: "Local data",
    text: `Local database unavailable (${reason}); offline data is off for this session.`,
  });
});

/** Shows or hides the drawer; without a value, flips it. */
export function toggleConsole(open?: boolean): void {
  consoleStore.setState((state) => ({ open: open ?? !state.open }));
}
