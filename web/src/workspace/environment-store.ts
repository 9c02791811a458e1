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
 * The stored globals, row by row: a row that no longer reads is left out with a warning, and the
 * others are kept. The stored text stays as it is until the user saves.
 */
function globalsFrom(variables: unknown): EnvironmentPayload {
  if (!Array.isArray(variables)) return DEFAULT_GLOBALS;
  const rows: VariableRow[] = [];
  variables.forEach((stored: unknown, index) => {
    const row = VariableRow.safeParse(stored);
    if (row.success) rows.push(row.data);
    else warnLeftOut(stored, index, refusedSaveMessage(row.error).replace(/^Not saved: /, ""));
  });
  return { ...DEFAULT_GLOBALS, variables: rows };
}

function warnLeftOut(stored: unknown, index: number, reason: string): void {
  const key = (stored as { key?: unknown } | null)?.key;
  const named = typeof key === "string" ? `“${shownKey(key)}”` : `in row ${index + 1}`;
  addConsoleEntries({ kind: "log", level: "warn", ts: Date.now(), source: "Globals", text: `Global variable ${named} was left out: ${reason}` });
}

/** Moves globals from their older place in clear local storage into the encrypted store, then reads them. */
async function loadGlobals(owner: StoreOwner): Promise<void> {
  try {
    const store = await openLocalStore(owner.userId, getServices().bridge);
    const legacyKey = deviceKeys.legacyGlobals(owner.userId, owner.workspaceId);
    const legacy = readStoredJson(legacyKey);
    let variables: unknown;
    if (legacy !== undefined) {
      await store.kv.set(globalsKvKey(owner.workspaceId), JSON.stringify(legacy));
      // Held in memory only, they would be gone after this run: the old key stays until a database has them.
      if (localStoreFallbackStore.getState().reason === null) removeStored(legacyKey);
      variables = legacy;
    } else {
      const text = await store.kv.get(globalsKvKey(owner.workspaceId));
      variables = text === null ? undefined : JSON.parse(text);
    }
    if (variables === undefined || !sameOwner(environmentStore.getState().owner, owner)) return;
    environmentStore.setState({ globals: globalsFrom(variables) });
  } catch {
    // The defaults stay.
  }
}

export const environmentActions = {
  /** Resolves once the globals have been read (or given up on). */
  hydrate(userId: string, workspaceId: string): Promise<void> {
    const owner = { userId, workspaceId };
    const stored = readStoredJson(deviceKeys.activeEnv(userId, workspaceId));
    environmentStore.setState({ owner, activeEnvId: typeof stored === "string" ? stored : null, globals: DEFAULT_GLOBALS });
    return loadGlobals(owner);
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
   * Resolves once written to the encrypted store (a failure of the store is ignored). Rows the
   * globals cannot hold are refused before anything is written, so a restart never finds them.
   */
  async saveGlobals(variables: VariableRow[]): Promise<void> {
    const { owner } = environmentStore.getState();
    if (!owner) return;
    const checked = EnvironmentPayload.safeParse({ ...DEFAULT_GLOBALS, variables });
    if (!checked.success) throw new Error(refusedSaveMessage(checked.error));
    environmentStore.setState({ globals: { ...DEFAULT_GLOBALS, variables } });
    try {
      const store = await openLocalStore(owner.userId, getServices().bridge);
      await store.kv.set(globalsKvKey(owner.workspaceId), JSON.stringify(variables));
    } catch {
      // The globals stay as the user sees them for this session.
    }
  },
};

registerSignOutReset("environments and globals", () => environmentStore.setState(initialState()));
