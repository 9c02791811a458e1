import { EnvironmentPayload, shownKey, VariableRow } from "@velorn/shared";
import { refusedSaveMessage } from "../editor/refused-save";
import { addConsoleEntries } from "../console/console-store";
import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { localStoreFallbackStore, openLocalStore } from "../platform/local-store";
import { deviceKeys, readStoredJson, removeStored, writeStoredJson } from "./device-storage";
import { sameOwner, type StoreOwner } from "./workspace-owner";
import { getServices } from "../api/services";

export const DEFAULT_GLOBALS: EnvironmentPayload = { schemaVersion: 1, name: "Globals", variables: [] };

const GLOBALS_PREFIX = "globals:";

/** The pseudo-environment id of a workspace's globals. */
export const globalsEnvId = (workspaceId: string) => `${GLOBALS_PREFIX}${workspaceId}`;
export const isGlobalsId = (id: string) => id.startsWith(GLOBALS_PREFIX);

export const globalsKvKey = (workspaceId: string) => `globals.${workspaceId}`;

export interface EnvironmentState {
  owner: StoreOwner | null;
  activeEnvId: string | null;
  /** This device's globals for the user and workspace; never synced. */
  globals: EnvironmentPayload;
}

const initialState = (): EnvironmentState => ({ owner: null, activeEnvId: null, globals: DEFAULT_GLOBALS });

export const environmentStore = createStore<EnvironmentState>(initialState);

/**
 * The stored globals, row by row: a row that no longer reads is left out (with a warning when
 * `warn`), and the others are kept. The stored text stays as it is until the user saves.
 */
function globalsFrom(variables: unknown, warn = true): EnvironmentPayload {
  if (!Array.isArray(variables)) return DEFAULT_GLOBALS;
  const rows: VariableRow[] = [];
  variables.forEach((stored: unknown, index) => {
    const row = VariableRow.safeParse(stored);
    if (row.success) rows.push(row.data);
    else if (warn) warnLeftOut(stored, index, refusedSaveMessage(row.error).replace(/^Not saved: /, ""));
  });
  return { ...DEFAULT_GLOBALS, variables: rows };
}

type GlobalsChange = (variables: VariableRow[]) => VariableRow[];

/** One read of an owner's stored globals, and the changes made before it ended. */
interface GlobalsLoad {
  owner: StoreOwner;
  done: Promise<void>;
  state: "reading" | "read" | "unreadable";
  pending: GlobalsChange[];
}

let load: GlobalsLoad | null = null;
let writes: Promise<void> = Promise.resolve();

function warnLeftOut(stored: unknown, index: number, reason: string): void {
  const key = (stored as { key?: unknown } | null)?.key;
  const named = typeof key === "string" ? `“${shownKey(key)}”` : `in row ${index + 1}`;
  addConsoleEntries({ kind: "log", level: "warn", ts: Date.now(), source: "Globals", text: `Global variable ${named} was left out: ${reason}` });
}

/**
 * Moves globals from their older place in clear local storage into the encrypted store, then reads
 * them; the changes made meanwhile are replayed on what was read. A read that fails leaves the
 * stored globals unread, and nothing is written over them in this session.
 */
async function loadGlobals(reading: GlobalsLoad): Promise<void> {
  const { owner } = reading;
  let variables: unknown;
  try {
    const store = await openLocalStore(owner.userId, getServices().bridge);
    const legacyKey = deviceKeys.legacyGlobals(owner.userId, owner.workspaceId);
    const legacy = readStoredJson(legacyKey);
    if (legacy !== undefined) {
      await store.kv.set(globalsKvKey(owner.workspaceId), JSON.stringify(legacy));
      // Held in memory only, they would be gone after this run: the old key stays until a database has them.
      if (localStoreFallbackStore.getState().reason === null) removeStored(legacyKey);
      variables = legacy;
    } else {
      const text = await store.kv.get(globalsKvKey(owner.workspaceId));
      variables = text === null ? undefined : JSON.parse(text);
    }
  } catch {
    reading.state = "unreadable";
    return;
  }
  reading.state = "read";
  if (load !== reading || !sameOwner(environmentStore.getState().owner, owner)) return;
  const stored = variables === undefined ? DEFAULT_GLOBALS : globalsFrom(variables);
  environmentStore.setState({ globals: { ...DEFAULT_GLOBALS, variables: reading.pending.reduce((rows, apply) => apply(rows), stored.variables) } });
  reading.pending = [];
}

/**
 * Applies a change in memory, then to the stored globals as they are when the write comes, after
 * their read: the globals in memory may not hold what is stored yet, and they exist on this device
 * only. Rows the globals cannot hold are refused before anything changes. Writes run in turn.
 */
function changeGlobals(apply: GlobalsChange): Promise<void> {
  const reading = load;
  const { owner, globals } = environmentStore.getState();
  if (!owner) return Promise.resolve();
  const shown = { ...DEFAULT_GLOBALS, variables: apply(globals.variables) };
  const checked = EnvironmentPayload.safeParse(shown);
  if (!checked.success) return Promise.reject(new Error(refusedSaveMessage(checked.error)));
  environmentStore.setState({ globals: shown });
  // Globals whose stored set nobody asked for are not written over either.
  if (!reading || !sameOwner(reading.owner, owner)) return Promise.resolve();
  if (reading.state === "reading") reading.pending.push(apply);
  writes = writes.then(async () => {
    await reading.done;
    if (reading.state !== "read") return;
    try {
      const store = await openLocalStore(owner.userId, getServices().bridge);
      const text = await store.kv.get(globalsKvKey(owner.workspaceId));
      const parsed: unknown = text === null ? [] : JSON.parse(text);
      // Text that is not a list of rows is not the user's globals to replace.
      if (!Array.isArray(parsed)) return;
      const stored = globalsFrom(parsed, false).variables;
      const next = EnvironmentPayload.safeParse({ ...DEFAULT_GLOBALS, variables: apply(stored) });
      if (next.success) await store.kv.set(globalsKvKey(owner.workspaceId), JSON.stringify(next.data.variables));
    } catch {
      // The globals stay as the user sees them for this session.
    }
  });
  return writes;
}

/**
 * The user's list of globals as a change: rows they never saw (stored, but not read yet when they
 * made the list) stay beside it.
 */
function savedList(variables: VariableRow[], seen: readonly VariableRow[]): GlobalsChange {
  const known = new Set([...seen, ...variables].map((row) => row.id));
  return (current) => [...variables, ...current.filter((row) => !known.has(row.id))];
}

export const environmentActions = {
  /** Resolves once the globals have been read (or given up on). */
  hydrate(userId: string, workspaceId: string): Promise<void> {
    const owner = { userId, workspaceId };
    const stored = readStoredJson(deviceKeys.activeEnv(userId, workspaceId));
    environmentStore.setState({ owner, activeEnvId: typeof stored === "string" ? stored : null, globals: DEFAULT_GLOBALS });
    const reading: GlobalsLoad = { owner, done: Promise.resolve(), state: "reading", pending: [] };
    load = reading;
    reading.done = loadGlobals(reading);
    return reading.done;
  },

  setActive(environmentId: string | null): void {
    const { owner } = environmentStore.getState();
    if (!owner) return;
    environmentStore.setState({ activeEnvId: environmentId });
    const key = deviceKeys.activeEnv(owner.userId, owner.workspaceId);
    if (environmentId === null) removeStored(key);
    else writeStoredJson(key, environmentId);
  },

  /**
   * The Globals tab's Save: the list as the user made it. Resolves once written to the encrypted
   * store (a failure of the store is ignored). Rows the globals cannot hold are refused before
   * anything is written, so a restart never finds them.
   */
  saveGlobals(variables: VariableRow[]): Promise<void> {
    return changeGlobals(savedList(variables, environmentStore.getState().globals.variables));
  },

  /** A script's change of the globals, applied to them as they are (and as stored). */
  changeGlobals,
};

registerSignOutReset("environments and globals", () => {
  load = null;
  environmentStore.setState(initialState());
});
