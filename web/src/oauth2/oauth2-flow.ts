// Getting an access token for a request: the browser grants with their state, PKCE and callback,
// the direct grants, the token request itself and the refresh before a send.
import {
  buildAuthorizeUrl,
  buildTokenRequest,
  decodeResponseBody,
  isBrowserGrant,
  isTokenExpired,
  newEntityId,
  oauth2ConfigHash,
  parseTokenResponse,
  pkceChallenge,
  randomUrlText,
  redirectUriFor,
  resolveOAuth2Config,
  resolveVariables,
  type OAuth2Auth,
  type OAuth2Token,
  type RequestAuth,
  type TokenGrant,
  type TokenResult,
  thrownMessage,
} from "@velorn/shared";
import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { getServices } from "../api/services";
import { sendThroughBridge } from "../platform/http-send";
import { addConsoleEntries } from "../console/console-store";
import { requestConsoleEntry } from "../requests/console-entries";
import { effectiveAuth, variableLookupForItem, variableLookupOf, type ItemContext, type WorkspaceStore } from "../requests/item-context";
import { settingsStore } from "../settings/settings-store";
import { oauth2TokenStore } from "./token-store";

export const OAUTH2_SOURCE = "OAuth 2.0";
export const OAUTH2_CALLBACK_TIME_LIMIT_MS = 600_000;
const STATE_BYTES = 16;
const VERIFIER_BYTES = 32;
const CHANNEL_NAME = "vn.oauth2";

export interface PendingAuthorization {
  state: string;
  verifier?: string;
  config: OAuth2Auth;
  configHash: string;
  authUrl: string;
  redirectUri: string;
  startedAt: number;
  userId: string;
  workspaceId: string;
}

export interface OAuth2FlowState {
  status: "idle" | "waiting" | "exchanging" | "done" | "error";
  pending: PendingAuthorization | null;
  error: { error: string; description: string } | null;
  token: OAuth2Token | null;
}

const idleState = (): OAuth2FlowState => ({ status: "idle", pending: null, error: null, token: null });

/** One flow for the whole page. */
export const oauth2FlowStore = createStore<OAuth2FlowState>(idleState);

let channel: BroadcastChannel | null = null;
/**
 * Counts the flows started and cancelled. A token request answers long after it was sent; by then
 * the user may have cancelled or started again, and the late answer must not land on the new flow.
 */
let flowGeneration = 0;
const isCurrentFlow = (generation: number) => generation === flowGeneration;

function beginNewFlow(): number {
  closeChannel();
  oauth2FlowStore.setState(idleState());
  return ++flowGeneration;
}

function closeChannel(): void {
  channel?.close();
  channel = null;
}

function fail(error: string, description: string): void {
  closeChannel();
  oauth2FlowStore.setState({ status: "error", error: { error, description } });
}

/** Sends a token request and reads its answer; a transport failure is a result, never a throw. */
export async function requestToken(config: OAuth2Auth, grant: TokenGrant, redirectUri: string): Promise<TokenResult> {
  const { requests } = settingsStore.getState();
  const spec = buildTokenRequest(config, grant, {
    requestId: newEntityId(),
    timeoutMs: requests.timeoutMs,
    verifySsl: requests.verifySsl,
    redirectUri,
  });
  const result = await sendThroughBridge(getServices().bridge, spec);
  const shown = { ...spec, headers: spec.headers.filter((header) => header.name !== "Authorization") };
  addConsoleEntries(requestConsoleEntry(shown, result, OAUTH2_SOURCE, { bodies: false }));
  if (!result.ok) return { ok: false, error: result.error.kind, description: result.error.message };
  const { response } = result;
  const decoded = decodeResponseBody(response.bodyBase64, response.headers);
  const contentType = response.headers.find((header) => header.name.toLowerCase() === "content-type")?.value ?? "";
  return parseTokenResponse(response.status, contentType, decoded.kind === "text" ? decoded.text : "", Date.now());
}

function tokenName(config: OAuth2Auth, now: number): string {
  const configured = config.tokenName.trim();
  return configured !== "" ? configured : `Token ${new Date(now).toLocaleString()}`;
}

interface ExchangeTarget {
  config: OAuth2Auth;
  configHash: string;
  redirectUri: string;
  userId: string;
  workspaceId: string;
}

/** Exchanges a grant for flow `generation`; a flow superseded in the meantime is left as it is. */
async function exchange(target: ExchangeTarget, grant: TokenGrant, generation: number): Promise<void> {
  oauth2FlowStore.setState({ status: "exchanging" });
  try {
    const result = await requestToken(target.config, grant, target.redirectUri);
    if (!isCurrentFlow(generation)) return;
    if (!result.ok) return fail(result.error, result.description);
    const now = Date.now();
    const token: OAuth2Token = {
      ...result.token,
      id: newEntityId(),
      name: tokenName(target.config, now),
      createdAt: now,
      configHash: target.configHash,
    };
    oauth2TokenStore.add(target.userId, target.workspaceId, token);
    closeChannel();
    oauth2FlowStore.setState({ status: "done", token, error: null });
  } catch (error) {
    if (isCurrentFlow(generation)) fail("request_failed", thrownMessage(error));
  }
}

/** "Get New Access Token". */
export async function startOAuth2Flow(store: WorkspaceStore, itemId: string, auth: OAuth2Auth, userId: string): Promise<void> {
  const generation = beginNewFlow();
  try {
    const lookup = variableLookupForItem(store, itemId);
    const config = resolveOAuth2Config(auth, (text) => resolveVariables(text, lookup));
    const target: ExchangeTarget = {
      config,
      configHash: oauth2ConfigHash(config),
      redirectUri: redirectUriFor(config, API_BASE_URL),
      userId,
      workspaceId: store.workspaceId,
    };
    if (!isBrowserGrant(config.grantType)) {
      await exchange(target, { kind: config.grantType === "password" ? "password" : "client_credentials" }, generation);
      return;
    }
    const { bridge } = getServices();
    // A state the user set is theirs to keep; otherwise every flow gets its own, so that an answer
    // to an earlier authorization can never pass as the answer to this one.
    const configured = config.state.trim();
    const state = `${bridge.capabilities.webApp ? "web." : ""}${configured !== "" ? configured : randomUrlText(STATE_BYTES)}`;
    const verifier = config.grantType === "authorization_code_pkce" ? randomUrlText(VERIFIER_BYTES) : undefined;
    const authUrl = buildAuthorizeUrl(config, target.redirectUri, state, verifier === undefined ? undefined : pkceChallenge(verifier));
    const pending: PendingAuthorization = {
      ...target,
      state,
      ...(verifier === undefined ? {} : { verifier }),
      authUrl,
      startedAt: Date.now(),
    };
    oauth2FlowStore.setState({ status: "waiting", pending });
    if (bridge.capabilities.webApp && typeof BroadcastChannel === "function") {
      channel = new BroadcastChannel(CHANNEL_NAME);
      channel.onmessage = (event: MessageEvent<{ url?: unknown }>) => {
        if (typeof event.data?.url === "string") void handleOAuth2Callback(event.data.url);
      };
    }
    await bridge.browser.open(authUrl);
  } catch (error) {
    if (isCurrentFlow(generation)) fail("invalid_config", thrownMessage(error));
  }
}

function callbackParameters(text: string): URLSearchParams {
  const question = text.indexOf("?");
  const rest = question === -1 ? text : text.slice(question + 1);
  const hash = rest.indexOf("#");
  return new URLSearchParams(hash === -1 ? rest : rest.slice(0, hash));
}

/** Takes a callback URL or pasted text; true when a waiting flow took it. */
export async function handleOAuth2Callback(text: string, now = Date.now()): Promise<boolean> {
  const { status, pending } = oauth2FlowStore.getState();
  if (status !== "waiting" || !pending) return false;
  const params = callbackParameters(text);
  if (now - pending.startedAt > OAUTH2_CALLBACK_TIME_LIMIT_MS) {
    fail("expired", "The sign-in took too long. Start again.");
  } else if (params.get("state") !== pending.state) {
    fail("state_mismatch", "The response doesn’t belong to this request (state mismatch). Start again.");
  } else if (params.get("error") !== null) {
    fail(params.get("error")!, params.get("error_description") ?? "");
  } else if (params.get("code") !== null) {
    const code = params.get("code")!;
    const grant: TokenGrant = { kind: "code", code, ...(pending.verifier === undefined ? {} : { codeVerifier: pending.verifier }) };
    await exchange(pending, grant, flowGeneration);
  } else {
    fail("missing_code", "The provider returned no authorization code.");
  }
  return true;
}

/** True when the link is a request's OAuth 2.0 callback; such a link goes no further, waiting flow or not. */
export async function handleOAuth2DeepLink(url: string): Promise<boolean> {
  if (!URL.canParse(url)) return false;
  const parsed = new URL(url);
  if (parsed.protocol !== "velorn:" || `${parsed.host}${parsed.pathname}` !== "oauth2/callback") return false;
  await handleOAuth2Callback(url);
  return true;
}

export async function reopenOAuth2Browser(): Promise<void> {
  const { pending } = oauth2FlowStore.getState();
  if (pending) await getServices().bridge.browser.open(pending.authUrl);
}

export function cancelOAuth2Flow(): void {
  beginNewFlow();
}

/**
 * The refreshes under way, by token and refresh token. Sends that find the same expired token share
 * one refresh: a server that rotates refresh tokens takes a second use of the old one as a replay
 * and revokes the whole grant.
 */
const refreshesInFlight = new Map<string, Promise<void>>();

/**
 * Before a send: renews an expired token that can be renewed; a failure is logged and the old token
 * stays. Null when there is nothing to renew, so that the send need not wait at all.
 */
export function refreshOAuth2TokenIfExpired(context: ItemContext, auth: RequestAuth, userId: string): Promise<void> | null {
  const { store } = context;
  const effective = effectiveAuth(context, auth).auth;
  if (effective.type !== "oauth2" || !effective.autoRefresh) return null;
  const lookup = variableLookupOf(context);
  const config = resolveOAuth2Config(effective, (text) => resolveVariables(text, lookup));
  const token = oauth2TokenStore.tokenFor(store.workspaceId, oauth2ConfigHash(config));
  if (!token?.refreshToken || !isTokenExpired(token, Date.now())) return null;
  const key = JSON.stringify([userId, store.workspaceId, token.id, token.refreshToken]);
  let refresh = refreshesInFlight.get(key);
  if (refresh === undefined) {
    refresh = refreshToken(config, token, token.refreshToken, userId, store.workspaceId).finally(() => refreshesInFlight.delete(key));
    refreshesInFlight.set(key, refresh);
  }
  return refresh;
}

async function refreshToken(config: OAuth2Auth, token: OAuth2Token, refreshToken: string, userId: string, workspaceId: string): Promise<void> {
  let result: TokenResult;
  try {
    result = await requestToken(config, { kind: "refresh", refreshToken }, redirectUriFor(config, API_BASE_URL));
  } catch (error) {
    result = { ok: false, error: "request_failed", description: thrownMessage(error) };
  }
  if (!result.ok) {
    addConsoleEntries({
      kind: "error",
      ts: Date.now(),
      source: OAUTH2_SOURCE,
      text: `Couldn’t refresh the OAuth 2.0 token “${token.name}”: ${result.description !== "" ? result.description : result.error}`,
    });
    return;
  }
  // Fields the answer leaves out keep their old values, the refresh token among them.
  oauth2TokenStore.update(userId, workspaceId, { ...token, ...result.token });
}

registerSignOutReset("OAuth 2.0", () => {
  cancelOAuth2Flow();
  oauth2TokenStore.reset();
});
