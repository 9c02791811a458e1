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
import { unsavedDocument } from "../workspace/tabs-store";

export type WorkspaceStore = Pick<WorkspaceSyncEngine, "workspaceId" | "userId" | "get" | "getSnapshot" | "updatePayload">;

/** An item's open draft, as its editor shows it, wins over its saved payload. */
export function currentPayload(item: WorkspaceItem): ItemPayload | null {
  return unsavedDocument(item.id, item.payload ?? undefined) ?? item.payload;
}

/** The folders and the collection above an item, nearest first. */
export function itemAncestors(store: WorkspaceStore, itemId: string): WorkspaceItem[] {
  if (itemId === "") return [];
  return ancestorsOf(store.getSnapshot().items, itemId).filter((item) => item.type === "folder" || item.type === "collection");
}

/**
 * An item's place in the workspace, read once: a send asks for its ancestors' auth, scripts and
 * OAuth 2.0 settings several times over, and they must all see the same tree and drafts.
 */
export interface ItemContext {
  store: WorkspaceStore;
  /** Empty for a draft tab. */
  itemId: string;
  /** The folders and the collection above the item, nearest first, each with its open draft if any. */
  ancestors: ReadonlyArray<{ item: WorkspaceItem; payload: ItemPayload | null }>;
}

export function itemContext(store: WorkspaceStore, itemId: string): ItemContext {
  return { store, itemId, ancestors: itemAncestors(store, itemId).map((item) => ({ item, payload: currentPayload(item) })) };
}

export interface EffectiveAuth {
  auth: RequestAuth;
  source?: AuthSource;
}

export function effectiveAuth(context: ItemContext, auth: RequestAuth): EffectiveAuth {
  const ancestors = context.ancestors.map(({ item, payload }) => {
    const fields = payload as { name?: string; auth?: RequestAuth } | null;
    return { id: item.id, type: item.type, name: fields?.name ?? "", auth: fields?.auth ?? null };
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
function resolvedOAuth2Config(context: ItemContext, auth: RequestAuth): OAuth2Auth | null {
  if (auth.type !== "oauth2") return null;
  const lookup = variableLookupForItem(context.store, context.itemId);
  return resolveOAuth2Config(auth, (text) => resolveVariables(text, lookup));
}

export function oauth2ConfigForItem(context: ItemContext, auth: RequestAuth): OAuth2Auth | null {
  return resolvedOAuth2Config(context, effectiveAuth(context, auth).auth);
}

export function buildSpecForItem(
  context: ItemContext,
  request: RequestPayload,
  appVersion: string,
  requestId = "preview",
  lookup?: VariableLookup,
): SpecBuildResult {
  const { requests } = settingsStore.getState();
  const auth = effectiveAuth(context, request.auth).auth;
  const oauth2 = resolvedOAuth2Config(context, auth);
  const token = oauth2 ? oauth2TokenStore.tokenFor(context.store.workspaceId, oauth2ConfigHash(oauth2)) : undefined;
  return buildRequestSpec(request, {
    requestId,
    appVersion: appVersion === "" ? "0.0.0" : appVersion,
    defaultTimeoutMs: requests.timeoutMs,
    defaultVerifySsl: requests.verifySsl,
    auth,
    variables: lookup ?? variableLookupForItem(context.store, context.itemId),
    oauth2Token: token?.accessToken ?? null,
  });
}
