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
  type FileOwner,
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
  /** The collection whose variables the item sees (see `owningCollection`). */
  collection: WorkspaceItem | undefined;
}

export function itemContext(store: WorkspaceStore, itemId: string): ItemContext {
  const ancestors = itemAncestors(store, itemId);
  return {
    store,
    itemId,
    ancestors: ancestors.map((item) => ({ item, payload: currentPayload(item) })),
    collection: collectionAtTop(store, itemId, ancestors),
  };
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

/**
 * The collection that owns an item: the item itself when it is one, else the collection at the top of
 * its parent chain. Not the item's `collectionId`: the server sets that field outside the envelope and
 * could change it alone, handing the item another collection's variables with nothing moved in the
 * tree, while the parent is bound to the item's envelope.
 */
export function owningCollection(store: WorkspaceStore, itemId: string): WorkspaceItem | undefined {
  return collectionAtTop(store, itemId, itemAncestors(store, itemId));
}

function collectionAtTop(store: WorkspaceStore, itemId: string, ancestors: readonly WorkspaceItem[]): WorkspaceItem | undefined {
  const item = itemId === "" ? undefined : store.get(itemId);
  if (!item) return undefined;
  const top = item.type === "collection" ? item : ancestors.at(-1);
  const collection = top === undefined ? undefined : store.get(top.id);
  return collection?.type === "collection" && collection.parentId === null ? collection : undefined;
}

/** A live, readable environment of the store by its id. */
export function environmentItem(store: WorkspaceStore, environmentId: string | null): WorkspaceItem | undefined {
  const item = environmentId === null ? undefined : store.get(environmentId);
  return item?.type === "environment" && !item.deleted && item.payload ? item : undefined;
}

export function activeEnvironment(store: WorkspaceStore): WorkspaceItem | undefined {
  return environmentItem(store, environmentStore.getState().activeEnvId);
}

export interface ScopeVariableRows {
  environment: VariableRow[];
  collection: VariableRow[];
  globals: VariableRow[];
}

/** The saved rows of the three stored scopes an item sees. */
export function variableRowsForItem(store: WorkspaceStore, itemId: string): ScopeVariableRows {
  return contextVariableRows(store, owningCollection(store, itemId));
}

/** The same rows for an item whose context a send has already built. */
export function variableRowsOf(context: ItemContext): ScopeVariableRows {
  return contextVariableRows(context.store, context.collection);
}

function contextVariableRows(store: WorkspaceStore, collection: WorkspaceItem | undefined): ScopeVariableRows {
  return {
    environment: savedVariables(activeEnvironment(store), "environment"),
    collection: savedVariables(collection, "collection"),
    globals: environmentStore.getState().globals.variables,
  };
}

function lookupOf(rows: ScopeVariableRows): VariableLookup {
  return createVariableLookup({ environment: rows.environment, collection: rows.collection, globals: rows.globals });
}

export function variableLookupForItem(store: WorkspaceStore, itemId: string): VariableLookup {
  return lookupOf(variableRowsForItem(store, itemId));
}

export function variableLookupOf(context: ItemContext): VariableLookup {
  return lookupOf(variableRowsOf(context));
}

/** The effective OAuth 2.0 settings of an item, resolved with the item's variables; null for other auth. */
function resolvedOAuth2Config(context: ItemContext, auth: RequestAuth): OAuth2Auth | null {
  if (auth.type !== "oauth2") return null;
  const lookup = variableLookupOf(context);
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
  fileOwner?: FileOwner,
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
    variables: lookup ?? variableLookupOf(context),
    oauth2Token: token?.accessToken ?? null,
    ...(fileOwner ? { fileOwner } : {}),
  });
}
