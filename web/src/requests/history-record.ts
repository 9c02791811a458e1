// The history entry of a sent request. The list's plain columns (URL, error) are readable without
// the user's key, so every credential they could quote is masked there: query credentials, secret
// values wherever they stand, and the URL's user information. The sealed copy of the request keeps
// everything.
import {
  afterAuthorityIndex,
  detachedStart,
  newEntityId,
  oauth2ConfigHash,
  resolveVariables,
  SCHEME_PREFIX,
  splitUrl,
  wellFormed,
  type RequestPayload,
} from "@velorn/shared";
import { authStore } from "../account/auth-store";
import { HISTORY_PREVIEW_BYTES } from "../platform/local-store-limits";
import { settingsStore } from "../settings/settings-store";
import { historyActions } from "../workspace/history-store";
import type { HistoryEntry } from "../platform/history-entry";
import { oauth2TokenStore } from "../oauth2/token-store";
import {
  buildSpecForItem,
  effectiveAuth,
  oauth2ConfigForItem,
  variableLookupOf,
  type ItemContext,
} from "./item-context";
import type { SecretValue, SendOutcome } from "./send-pipeline";

export const MASK = "*****";
/** Base64 characters that encode the first 65,536 bytes of a body. */
export const HISTORY_PREVIEW_CHARS = Math.ceil(HISTORY_PREVIEW_BYTES / 3) * 4;

export interface QuerySecrets {
  /** Query parameters whose values are credentials, whatever they hold. */
  names: Set<string>;
  /** Values that must not appear in clear, longest first. */
  values: string[];
  /** The secret variable each value came from, where it came from one. */
  variableOf: Map<string, string>;
}

/**
 * Credentials a send of this item places in the query, and the values its secret variables held
 * during the send (`secretValues` of the pipeline).
 */
export function querySecretsForItem(context: ItemContext, request: RequestPayload, secretValues: readonly SecretValue[]): QuerySecrets {
  const { store } = context;
  const lookup = variableLookupOf(context);
  const resolve = (text: string) => resolveVariables(text, lookup);
  const secrets: QuerySecrets = { names: new Set(), values: [], variableOf: new Map() };
  for (const { name, value } of secretValues) {
    secrets.values.push(value);
    if (value !== "" && !secrets.variableOf.has(value)) secrets.variableOf.set(value, name);
  }
  const auth = effectiveAuth(context, request.auth).auth;
  if (auth.type === "apikey" && auth.in === "query" && auth.key !== "") {
    secrets.names.add(resolve(auth.key));
    secrets.values.push(resolve(auth.value));
  }
  const oauth2 = oauth2ConfigForItem(context, request.auth);
  if (oauth2 && oauth2.addTokenTo === "query") {
    secrets.names.add("access_token");
    const token = oauth2TokenStore.tokenFor(store.workspaceId, oauth2ConfigHash(oauth2));
    if (token) secrets.values.push(token.accessToken);
  }
  secrets.values = [...new Set(secrets.values.filter((value) => value !== ""))].sort((a, b) => b.length - a.length);
  return secrets;
}

function decoded(text: string): string {
  try {
    return decodeURIComponent(text.replace(/\+/g, " "));
  } catch {
    return text;
  }
}

/** The URL with the value of every query parameter that is or holds a credential masked. */
function maskQuery(url: string, secrets: QuerySecrets): string {
  const { base, query, fragment } = splitUrl(url);
  if (query === null || query === "") return url;
  const holdsSecret = (value: string) => secrets.values.some((secret) => value.includes(secret) || decoded(value).includes(secret));
  const pairs = query.split("&").map((pair) => {
    const equals = pair.indexOf("=");
    if (equals === -1) return pair;
    const name = pair.slice(0, equals);
    const value = pair.slice(equals + 1);
    return secrets.names.has(decoded(name)) || holdsSecret(value) ? `${name}=${MASK}` : pair;
  });
  return `${base}?${pairs.join("&")}${fragment === null ? "" : `#${fragment}`}`;
}

/** The URL with its user information (`user:password@`) replaced by the mask, whatever it holds. */
function maskUserInfo(url: string): string {
  const start = SCHEME_PREFIX.exec(url)?.[0].length ?? 0;
  const end = afterAuthorityIndex(url);
  const authority = url.slice(start, end === -1 ? url.length : end);
  const at = authority.lastIndexOf("@");
  if (at === -1) return url;
  return `${url.slice(0, start)}${MASK}@${url.slice(start + at + 1)}`;
}

const hexDigit = (digit: string) => (/[A-F]/.test(digit) ? `[${digit}${digit.toLowerCase()}]` : digit);

/**
 * Matches the secret in any spelling a URL or a message quoting one may use: each character as
 * itself or percent-encoded (either case of hexadecimal), and a blank also as `+`, so that no mix of
 * encoders lets a value through.
 */
function secretPattern(secret: string): RegExp {
  const characters = [...wellFormed(secret)].map((character) => {
    const encoded = [...new TextEncoder().encode(character)]
      .map((byte) => `%${[...byte.toString(16).toUpperCase().padStart(2, "0")].map(hexDigit).join("")}`)
      .join("");
    const spellings = [`\\u{${character.codePointAt(0)!.toString(16)}}`, encoded, ...(character === " " ? ["\\+"] : [])];
    return `(?:${spellings.join("|")})`;
  });
  return new RegExp(characters.join(""), "gu");
}

/** The text with the secret replaced in every spelling `secretPattern` matches. */
export function replaceSecret(text: string, secret: string, replacement: string): string {
  return text.replace(secretPattern(secret), () => replacement);
}

/** Free text (an error message may quote the URL) with every secret value, plain or encoded, masked. */
export function maskText(text: string, secrets: QuerySecrets): string {
  let masked = text;
  for (const secret of secrets.values) masked = replaceSecret(masked, secret, MASK);
  return masked;
}

/** The URL as the history's plain column keeps it. */
export function maskHistoryUrl(url: string, secrets: QuerySecrets): string {
  return maskText(maskQuery(maskUserInfo(url), secrets), secrets);
}

/** Writes the history entry of a sent request, when a user is signed in; `secrets` are the send's. */
export async function recordHistory(
  context: ItemContext,
  request: RequestPayload,
  outcome: Extract<SendOutcome, { kind: "sent" }>,
  secrets: QuerySecrets,
): Promise<void> {
  const { status, user } = authStore.getState();
  if (status !== "signedIn" || !user) return;
  const { store, itemId } = context;
  const rebuilt = buildSpecForItem(context, request, "0", "history");
  const autoHeaderNames = rebuilt.ok ? rebuilt.autoHeaders.map((header) => header.name) : [];
  const { spec, result } = outcome;
  const response = result.ok ? result.response : null;
  const entry: HistoryEntry = {
    id: newEntityId(),
    workspaceId: store.workspaceId,
    requestItemId: itemId === "" ? null : itemId,
    name: request.name,
    method: spec.method,
    url: maskHistoryUrl(spec.url, secrets),
    status: response?.status ?? null,
    durationMs: response ? Math.round(response.timings.totalMs) : null,
    sizeBytes: response?.bodySize ?? null,
    error: result.ok ? null : maskText(result.error.message, secrets),
    request: {
      ...spec,
      autoHeaderNames,
      secrets: secrets.values.map((value) => ({ value, variable: secrets.variableOf.get(value) ?? null })),
    },
    response: response && {
      status: response.status,
      statusText: response.statusText,
      headers: response.headers,
      sizeBytes: response.bodySize,
      timeMs: Math.round(response.timings.totalMs),
    },
    responseBodyPreview:
      response && settingsStore.getState().requests.saveResponses ? detachedStart(response.bodyBase64, HISTORY_PREVIEW_CHARS) : null,
    createdAt: new Date().toISOString(),
  };
  await historyActions.record(user.id, entry);
}
