import { EnvironmentPayload, type VariableRow } from "@velorn/shared";
import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../account/sign-out-resets";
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

function globalsFrom(variables: unknown): EnvironmentPayload {
  const parsed = EnvironmentPayload.safeParse({ name: "Globals", variables });
  return parsed.success ? parsed.data : DEFAULT_GLOBALS;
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

  /** Resolves once written to the encrypted store (a failure is ignored). */
  async saveGlobals(variables: VariableRow[]): Promise<void> {
    const { owner } = environmentStore.getState();
    if (!owner) return;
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
