// Reading a token endpoint's answer, JSON or form-encoded, and telling when a token has run out.

/** The token's own fields, as the endpoint gave them. */
export interface TokenFields {
  accessToken: string;
  tokenType: string;
  refreshToken?: string;
  /** Milliseconds since 1970. */
  expiresAt?: number;
  scope?: string;
  idToken?: string;
}

export interface OAuth2Token extends TokenFields {
  id: string;
  name: string;
  createdAt: number;
  configHash: string;
}

export type TokenResult = { ok: true; token: TokenFields } | { ok: false; error: string; description: string };

export const TOKEN_EXPIRY_MARGIN_MS = 30_000;
const DESCRIPTION_LIMIT = 500;

type Fields = Record<string, unknown>;

function parsedBody(contentType: string, body: string): Fields | null {
  if (contentType.toLowerCase().includes("json") || body.startsWith("{")) {
    try {
      const value: unknown = JSON.parse(body);
      if (typeof value === "object" && value !== null && !Array.isArray(value)) return value as Fields;
    } catch {
      // Perhaps form parameters after all.
    }
  }
  if (/^[^&=\s]+=/.test(body)) return Object.fromEntries(new URLSearchParams(body));
  return null;
}

const nonEmptyText = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

function expiresInMs(value: unknown): number | undefined {
  const seconds = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(seconds) && seconds > 0 ? seconds * 1000 : undefined;
}

export function parseTokenResponse(status: number, contentType: string, bodyText: string, now: number): TokenResult {
  const body = bodyText.trim();
  const fields = parsedBody(contentType, body);
  if (fields && typeof fields.error === "string") {
    const description = fields.error_description;
    return {
      ok: false,
      error: fields.error,
      description: typeof description === "string" ? description : typeof description === "number" ? String(description) : "",
    };
  }
  if (status < 200 || status > 299) {
    return {
      ok: false,
      error: `http_${status}`,
      description: body === "" ? `The token endpoint answered ${status}.` : body.slice(0, DESCRIPTION_LIMIT),
    };
  }
  const access = fields?.access_token;
  const accessToken = typeof access === "number" ? String(access) : nonEmptyText(access);
  if (!fields || accessToken === undefined) {
    return { ok: false, error: "invalid_response", description: "The response has no access_token." };
  }
  const token: TokenFields = { accessToken, tokenType: nonEmptyText(fields.token_type) ?? "Bearer" };
  const refreshToken = nonEmptyText(fields.refresh_token);
  if (refreshToken !== undefined) token.refreshToken = refreshToken;
  const lifetime = expiresInMs(fields.expires_in);
  if (lifetime !== undefined) token.expiresAt = now + lifetime;
  const scope = nonEmptyText(fields.scope);
  if (scope !== undefined) token.scope = scope;
  const idToken = nonEmptyText(fields.id_token);
  if (idToken !== undefined) token.idToken = idToken;
  return { ok: true, token };
}

/** A token without `expiresAt` never runs out. */
export function isTokenExpired(token: Pick<TokenFields, "expiresAt">, now: number, margin = TOKEN_EXPIRY_MARGIN_MS): boolean {
  return token.expiresAt !== undefined && token.expiresAt - margin <= now;
}
