// The OAuth 2.0 settings of a request as the flow works on them: variables resolved, the hash that
// ties tokens to a configuration, the authorization URL and the token request.
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex } from "@noble/hashes/utils.js";
import { basicAuthValue } from "../requests/auth-headers";
import type { HttpRequestSpec } from "../requests/http-records";
import type { RequestAuth } from "../schemas/request-auth";

export type OAuth2Auth = Extract<RequestAuth, { type: "oauth2" }>;
export type OAuth2GrantType = OAuth2Auth["grantType"];

export const oauth2GrantLabels: Readonly<Record<OAuth2GrantType, string>> = {
  authorization_code: "Authorization Code",
  authorization_code_pkce: "Authorization Code (With PKCE)",
  client_credentials: "Client Credentials",
  password: "Password Credentials",
};

/** The grants that go through the browser; the others ask the token endpoint directly. */
export const isBrowserGrant = (grant: OAuth2GrantType) => grant === "authorization_code" || grant === "authorization_code_pkce";

const RESOLVED_FIELDS = [
  "authUrl",
  "accessTokenUrl",
  "clientId",
  "clientSecret",
  "scope",
  "username",
  "password",
  "callbackUrl",
  "state",
  "headerPrefix",
  "tokenName",
] as const;

/** The settings with every text field's variables resolved. */
export function resolveOAuth2Config(auth: OAuth2Auth, resolve: (text: string) => string): OAuth2Auth {
  const resolved = { ...auth };
  for (const field of RESOLVED_FIELDS) resolved[field] = resolve(auth[field]);
  return resolved;
}

/** Requests whose resolved settings give the same hash share their tokens; the secret is not part of it. */
export function oauth2ConfigHash(config: OAuth2Auth): string {
  const parts = [config.grantType, config.authUrl.trim(), config.accessTokenUrl.trim(), config.clientId.trim(), config.scope.trim()];
  return bytesToHex(sha256(new TextEncoder().encode(JSON.stringify(parts)))).slice(0, 32);
}

/** The trimmed callback URL, or the service's own callback page on the API origin. */
export function redirectUriFor(config: OAuth2Auth, apiOrigin: string): string {
  const configured = config.callbackUrl.trim();
  return configured !== "" ? configured : `${apiOrigin.replace(/\/+$/, "")}/oauth2/callback`;
}

export class OAuth2ConfigError extends Error {
  override name = "OAuth2ConfigError";
}

function httpUrl(text: string, label: string): URL {
  const trimmed = text.trim();
  const url = URL.canParse(trimmed) ? new URL(trimmed) : null;
  if (!url || (url.protocol !== "http:" && url.protocol !== "https:")) {
    throw new OAuth2ConfigError(`${label} must be a full http(s) URL.`);
  }
  return url;
}

export function buildAuthorizeUrl(config: OAuth2Auth, redirectUri: string, state: string, codeChallenge?: string): string {
  const url = httpUrl(config.authUrl, "Auth URL");
  if (config.clientId.trim() === "") throw new OAuth2ConfigError("Client ID is required.");
  const query = url.searchParams;
  query.set("response_type", "code");
  query.set("client_id", config.clientId);
  query.set("redirect_uri", redirectUri);
  const scope = config.scope.trim();
  if (scope !== "") query.set("scope", scope);
  query.set("state", state);
  if (codeChallenge !== undefined) {
    query.set("code_challenge", codeChallenge);
    query.set("code_challenge_method", "S256");
  }
  return url.toString();
}

export type TokenGrant =
  | { kind: "code"; code: string; codeVerifier?: string }
  | { kind: "client_credentials" }
  | { kind: "password" }
  | { kind: "refresh"; refreshToken: string };

export interface TokenRequestOptions {
  requestId: string;
  timeoutMs: number;
  verifySsl: boolean;
  redirectUri: string;
}

/** Form encoding of one value: percent-encoding with spaces as `+`. */
const formValue = (text: string) => new URLSearchParams([["", text]]).toString().slice(1);

function grantFields(config: OAuth2Auth, grant: TokenGrant, redirectUri: string): Array<[string, string]> {
  const scope = config.scope.trim();
  const withScope = (fields: Array<[string, string]>) => (scope === "" ? fields : [...fields, ["scope", scope] as [string, string]]);
  switch (grant.kind) {
    case "code":
      return [
        ["grant_type", "authorization_code"],
        ["code", grant.code],
        ["redirect_uri", redirectUri],
        ...(grant.codeVerifier !== undefined ? [["code_verifier", grant.codeVerifier] as [string, string]] : []),
      ];
    case "client_credentials":
      return withScope([["grant_type", "client_credentials"]]);
    case "password":
      return withScope([
        ["grant_type", "password"],
        ["username", config.username],
        ["password", config.password],
      ]);
    case "refresh":
      return [
        ["grant_type", "refresh_token"],
        ["refresh_token", grant.refreshToken],
      ];
  }
}

export function buildTokenRequest(config: OAuth2Auth, grant: TokenGrant, options: TokenRequestOptions): HttpRequestSpec {
  const url = httpUrl(config.accessTokenUrl, "Access Token URL");
  const headers = [
    { name: "Accept", value: "application/json" },
    { name: "Content-Type", value: "application/x-www-form-urlencoded" },
  ];
  const fields = grantFields(config, grant, options.redirectUri);
  if (config.clientAuthentication === "header" && config.clientSecret !== "") {
    headers.push({ name: "Authorization", value: `Basic ${basicAuthValue(formValue(config.clientId), formValue(config.clientSecret))}` });
  } else {
    if (config.clientId !== "") fields.push(["client_id", config.clientId]);
    if (config.clientSecret !== "") fields.push(["client_secret", config.clientSecret]);
  }
  return {
    requestId: options.requestId,
    method: "POST",
    url: url.toString(),
    headers,
    body: { kind: "urlencoded", fields: fields.map(([name, value]) => ({ name, value })) },
    timeoutMs: options.timeoutMs,
    followRedirects: false,
    maxRedirects: 0,
    verifySsl: options.verifySsl,
  };
}
