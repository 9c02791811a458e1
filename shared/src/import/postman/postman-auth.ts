import { asText, isJsonObject, truncateText } from "../convert";

/** An auth record as the builder gets it: the payload schema completes and checks it. */
export type ImportedAuth = { type: string } & Record<string, unknown>;
export type Warn = (text: string) => void;

const OAUTH2_GRANTS: ReadonlyMap<string, string> = new Map([
  ["authorization_code", "authorization_code"],
  ["authorization_code_with_pkce", "authorization_code_pkce"],
  ["client_credentials", "client_credentials"],
  ["password_credentials", "password"],
]);

const DIGEST_ALGORITHMS: ReadonlySet<string> = new Set(["MD5", "MD5-sess", "SHA-256", "SHA-256-sess"]);

const HEADER_PREFIX_MAX = 100;

/** The parameters stored under the key named by the type: a list of key/value records, or an object. */
function authParameters(auth: Record<string, unknown>, type: string): Map<string, string> {
  const params = new Map<string, string>();
  const source = Object.hasOwn(auth, type) ? auth[type] : undefined;
  if (Array.isArray(source)) {
    for (const entry of source) if (isJsonObject(entry)) params.set(asText(entry.key), asText(entry.value));
  } else if (isJsonObject(source)) {
    for (const [key, value] of Object.entries(source)) params.set(key, asText(value));
  }
  return params;
}

function oauth2Grant(grant: string, warn: Warn): string {
  if (grant === "") return "authorization_code";
  const mapped = OAUTH2_GRANTS.get(grant);
  if (mapped) return mapped;
  warn(`OAuth 2.0 grant "${grant}" isn't supported; imported as authorization code.`);
  return "authorization_code";
}

/** `fallback` is the type for no auth at all: `none` for a collection, `inherit` below it. */
export function importPostmanAuth(auth: unknown, fallback: "none" | "inherit", warn: Warn): ImportedAuth {
  if (!isJsonObject(auth)) return { type: fallback };
  const type = asText(auth.type);
  const params = authParameters(auth, type);
  const param = (key: string) => params.get(key) ?? "";
  switch (type) {
    case "noauth":
      return { type: "none" };
    case "inherit":
      return { type: fallback };
    case "bearer":
      return { type: "bearer", token: param("token") };
    case "basic":
      return { type: "basic", username: param("username"), password: param("password") };
    case "apikey":
      return { type: "apikey", key: param("key"), value: param("value"), in: param("in") === "query" ? "query" : "header" };
    case "digest": {
      const algorithm = param("algorithm");
      return {
        type: "digest",
        username: param("username"),
        password: param("password"),
        realm: param("realm"),
        nonce: param("nonce"),
        algorithm: (DIGEST_ALGORITHMS.has(algorithm) ? algorithm : "MD5"),
        qop: param("qop"),
        nc: param("nc"),
        cnonce: param("clientNonce"),
        opaque: param("opaque"),
        disableRetry: param("disableRetryRequest") === "true",
      };
    }
    case "oauth2":
      return {
        type: "oauth2",
        grantType: oauth2Grant(param("grant_type"), warn),
        authUrl: param("authUrl"),
        accessTokenUrl: param("accessTokenUrl"),
        clientId: param("clientId"),
        clientSecret: param("clientSecret"),
        scope: param("scope"),
        username: param("username"),
        password: param("password"),
        callbackUrl: param("redirect_uri"),
        state: param("state"),
        clientAuthentication: param("client_authentication") === "body" ? "body" : "header",
        headerPrefix: truncateText(params.get("headerPrefix") ?? "Bearer", HEADER_PREFIX_MAX),
        addTokenTo: param("addTokenTo") === "queryParams" ? "query" : "header",
        tokenName: param("tokenName"),
        autoRefresh: true,
      };
    default:
      warn(`Auth type "${type}" isn't supported; those requests were imported with no auth.`);
      return { type: "none" };
  }
}
