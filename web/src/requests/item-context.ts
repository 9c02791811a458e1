// What a request item takes from the workspace around it: its ancestors with their open drafts,
// the auth it inherits, the variables it sees and the wire request a send of it would produce.
import {
  ancestorsOf,
  buildRequestSpec,
  createVariableLookup,
  oauth2ConfigHash,
  resolveInheritedAuth,
  resolveOAuth2Config,
  resolveVariables,
  type AuthSource,
  type ItemPayload,
  type OAuth2Auth,
  type RequestAuth,
  type RequestPayload,
  type SpecBuildResult,
  type VariableLookup,
  type VariableRow,
  type WorkspaceItem,
} from "@velorn/shared";
import { oauth2TokenStore } from "../oauth2/token-store";
import { settingsStore } from "../settings/settings-store";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { environmentStore } from "../workspace/environment-store";
import { tabsStore } from "../workspace/tabs-store";

export type WorkspaceStore = Pick<WorkspaceSyncEngine, "workspaceId" | "userId" | "get" | "getSnapshot" | "updatePayload">;

/** An item's open draft wins over its saved payload. */
export function currentPayload(item: WorkspaceItem): ItemPayload | null {
  return (tabsStore.getState().drafts[item.id] as ItemPayload | undefined) ?? item.payload;
}

/** The folders and the collection above an item, nearest first. */
export function itemAncestors(store: WorkspaceStore, itemId: string): WorkspaceItem[] {
  if (itemId === "") return [];
  return ancestorsOf(store.getSnapshot().items, itemId).filter((item) => item.type === "folder" || item.type === "collection");
}

export interface EffectiveAuth {
  auth: RequestAuth;
  source?: AuthSource;
}

export function effectiveAuth(store: WorkspaceStore, itemId: string, auth: RequestAuth): EffectiveAuth {
  const ancestors = itemAncestors(store, itemId).map((item) => {
    const payload = currentPayload(item) as { name?: string; auth?: RequestAuth } | null;
    return { id: item.id, type: item.type, name: payload?.name ?? "", auth: payload?.auth ?? null };
  });
  return resolveInheritedAuth(auth, ancestors);
}

function savedVariables(item: WorkspaceItem | undefined, type: "environment" | "collection"): VariableRow[] {
  if (!item || item.type !== type || item.deleted || !item.payload) return [];
  return (item.payload as { variables: VariableRow[] }).variables;
}

/** The collection that owns an item: the item itself when it is one. */
export function owningCollection(store: WorkspaceStore, itemId: string): WorkspaceItem | undefined {
  const item = itemId === "" ? undefined : store.get(itemId);
  if (!item) return undefined;
  const collection = item.type === "collection" ? item : item.collectionId === null ? undefined : store.get(item.collectionId);
  return collection?.type === "collection" ? collection : undefined;
}

export function activeEnvironment(store: WorkspaceStore): WorkspaceItem | undefined {
  const { activeEnvId } = environmentStore.getState();
  const item = activeEnvId === null ? undefined : store.get(activeEnvId);
  return item?.type === "environment" && !item.deleted && item.payload ? item : undefined;
}

export interface ScopeVariableRows {
  environment: VariableRow[];
  collection: VariableRow[];
  globals: VariableRow[];
}

/** The saved rows of the three stored scopes an item sees. */
export function variableRowsForItem(store: WorkspaceStore, itemId: string): ScopeVariableRows {
  return {
    environment: savedVariables(activeEnvironment(store), "environment"),
    collection: savedVariables(owningCollection(store, itemId), "collection"),
    globals: environmentStore.getState().globals.variables,
  };
}

export function variableLookupForItem(store: WorkspaceStore, itemId: string): VariableLookup {
  const rows = variableRowsForItem(store, itemId);
  return createVariableLookup({ environment: rows.environment, collection: rows.collection, globals: rows.globals });
}

/** The effective OAuth 2.0 settings of an item, resolved with the item's variables; null for other auth. */
export function oauth2ConfigForItem(store: WorkspaceStore, itemId: string, auth: RequestAuth): OAuth2Auth | null {
  const effective = effectiveAuth(store, itemId, auth).auth;
  if (effective.type !== "oauth2") return null;
  const lookup = variableLookupForItem(store, itemId);
  return resolveOAuth2Config(effective, (text) => resolveVariables(text, lookup));
}

export function buildSpecForItem(
  store: WorkspaceStore,
  itemId: string,
  request: RequestPayload,
  appVersion: string,
  requestId = "preview",
  lookup?: VariableLookup,
): SpecBuildResult {
  const { requests } = settingsStore.getState();
  const oauth2 = oauth2ConfigForItem(store, itemId, request.auth);
  const token = oauth2 ? oauth2TokenStore.tokenFor(store.workspaceId, oauth2ConfigHash(oauth2)) : undefined;
  return buildRequestSpec(request, {
    requestId,
    appVersion: appVersion === "" ? "0.0.0" : appVersion,
    defaultTimeoutMs: requests.timeoutMs,
    defaultVerifySsl: requests.verifySsl,
    auth: effectiveAuth(store, itemId, request.auth).auth,
    variables: lookup ?? variableLookupForItem(store, itemId),
    oauth2Token: token?.accessToken ?? null,
  });
}
