import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { base64UrlNoPad } from "../crypto/base64";
import { RequestAuth } from "../schemas/request-auth";
import { createVariableLookup } from "../variables/lookup";
import { resolveVariables } from "../variables/resolve";
import {
  buildAuthorizeUrl,
  buildTokenRequest,
  oauth2ConfigHash,
  OAuth2ConfigError,
  redirectUriFor,
  resolveOAuth2Config,
  type OAuth2Auth,
  type TokenGrant,
} from "./oauth2-config";
import { pkceChallenge, randomUrlText } from "./pkce";
import { isTokenExpired, parseTokenResponse } from "./token-response";

const config = (fields: Partial<OAuth2Auth> = {}): OAuth2Auth =>
  RequestAuth.parse({
    type: "oauth2",
    authUrl: "https://id.example.test/authorize?audience=api&state=old",
    accessTokenUrl: "https://id.example.test/token",
    clientId: "app one",
    clientSecret: "a:b",
    scope: "  read write ",
    ...fields,
  }) as OAuth2Auth;

const options = { requestId: "tok-1", timeoutMs: 45_000, verifySsl: false, redirectUri: "https://app.example.test/cb" };

describe("the configuration hash", () => {
  it.each([
    { case: "another client secret shares the token", other: config({ clientSecret: "other" }), same: true },
    { case: "blanks around the URLs and the client id do not count", other: config({ clientId: " app one ", accessTokenUrl: " https://id.example.test/token " }), same: true },
    { case: "another username shares the token", other: config({ username: "ann", password: "pw" }), same: true },
    { case: "another scope does not", other: config({ scope: "read" }), same: false },
    { case: "another grant does not", other: config({ grantType: "client_credentials" }), same: false },
    { case: "another token URL does not", other: config({ accessTokenUrl: "https://id.example.test/token2" }), same: false },
  ])("$case", ({ other, same }) => {
    const hash = oauth2ConfigHash(config());
    expect(hash).toMatch(/^[0-9a-f]{32}$/);
    expect(oauth2ConfigHash(other) === hash).toBe(same);
  });

  it("hashes the resolved client id, so another environment means another token", () => {
    const template = config({ clientId: "{{clientId}}" });
    const hashWith = (value: string) => {
      const lookup = createVariableLookup({ environment: [{ key: "clientId", value }] });
      return oauth2ConfigHash(resolveOAuth2Config(template, (text) => resolveVariables(text, lookup)));
    };
    expect(hashWith("app one")).toBe(oauth2ConfigHash(config()));
    expect(hashWith("app two")).not.toBe(hashWith("app one"));
  });
});

describe("the redirect URI", () => {
  it.each([
    { callbackUrl: "", expected: "http://127.0.0.1:4000/oauth2/callback" },
    { callbackUrl: "  velorn://oauth2/callback ", expected: "velorn://oauth2/callback" },
  ])("callback $callbackUrl gives $expected", ({ callbackUrl, expected }) => {
    expect(redirectUriFor(config({ callbackUrl }), "http://127.0.0.1:4000")).toBe(expected);
  });
});

describe("the authorization URL", () => {
  it.each([
    { grant: "authorization_code" as const, challenge: undefined },
    { grant: "authorization_code_pkce" as const, challenge: pkceChallenge("verifier-text") },
  ])("$grant replaces parameters it owns, keeps the others and appends its own", ({ grant, challenge }) => {
    const url = new URL(buildAuthorizeUrl(config({ grantType: grant }), options.redirectUri, "st 1", challenge));
    expect(url.origin + url.pathname).toBe("https://id.example.test/authorize");
    const expected: Array<[string, string]> = [
      ["audience", "api"],
      ["state", "st 1"],
      ["response_type", "code"],
      ["client_id", "app one"],
      ["redirect_uri", options.redirectUri],
      ["scope", "read write"],
      ...(challenge ? ([["code_challenge", challenge], ["code_challenge_method", "S256"]] as Array<[string, string]>) : []),
    ];
    expect([...url.searchParams]).toEqual(expected);
    // Form encoding: spaces travel as "+".
    expect(url.search).toContain("client_id=app+one");
  });

  it("leaves out an empty scope", () => {
    const url = new URL(buildAuthorizeUrl(config({ scope: "  " }), options.redirectUri, "s"));
    expect(url.searchParams.has("scope")).toBe(false);
  });

  it.each([
    { fields: { authUrl: "id.example.test/authorize" }, message: "Auth URL must be a full http(s) URL." },
    { fields: { authUrl: "ftp://id.example.test/authorize" }, message: "Auth URL must be a full http(s) URL." },
    { fields: { clientId: "   " }, message: "Client ID is required." },
  ])("refuses $fields with “$message”", ({ fields, message }) => {
    const build = () => buildAuthorizeUrl(config(fields), options.redirectUri, "s");
    expect(build).toThrow(OAuth2ConfigError);
    expect(build).toThrow(message);
  });

  it("uses the S256 challenge of the verifier: base64url of its SHA-256", () => {
    // The example pair of RFC 7636, appendix B.
    expect(pkceChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  });

  it.each(["dBjftJeZ4CVP-mB92K27uhbUJU1p1r7wW1gFWFOEjXk", "a".repeat(128), "ünïcödé-verifier"])(
    "derives the S256 challenge of %s as an independent SHA-256 of its UTF-8 bytes does",
    (verifier) => {
      expect(pkceChallenge(verifier)).toBe(createHash("sha256").update(verifier, "utf8").digest("base64url"));
    },
  );

  it("writes base64url without padding", () => {
    expect(base64UrlNoPad(new Uint8Array([0xfb, 0xff, 0xfe]))).toBe("-__-");
    expect(base64UrlNoPad(new Uint8Array([0xfb, 0xf0]))).toBe("-_A");
  });

  it("makes random values of the asked length in base64url without padding", () => {
    expect(randomUrlText(16)).toMatch(/^[A-Za-z0-9_-]{22}$/);
    expect(randomUrlText(32)).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(randomUrlText(16)).not.toBe(randomUrlText(16));
  });
});

describe("the token request", () => {
  const fieldsOf = (spec: ReturnType<typeof buildTokenRequest>) => (spec.body.kind === "urlencoded" ? spec.body.fields.map((f) => [f.name, f.value]) : null);
  const header = (spec: ReturnType<typeof buildTokenRequest>, name: string) => spec.headers.find((h) => h.name === name)?.value;
  const basic = `Basic ${btoa("app+one:a%3Ab")}`;

  it.each<{ case: string; grant: TokenGrant; auth?: Partial<OAuth2Auth>; fields: string[][]; authorization?: string }>([
    {
      case: "an authorization code with its verifier",
      grant: { kind: "code", code: "c-1", codeVerifier: "v-1" },
      fields: [["grant_type", "authorization_code"], ["code", "c-1"], ["redirect_uri", options.redirectUri], ["code_verifier", "v-1"]],
      authorization: basic,
    },
    {
      case: "an authorization code without a verifier",
      grant: { kind: "code", code: "c-1" },
      fields: [["grant_type", "authorization_code"], ["code", "c-1"], ["redirect_uri", options.redirectUri]],
      authorization: basic,
    },
    {
      case: "client credentials with the scope",
      grant: { kind: "client_credentials" },
      fields: [["grant_type", "client_credentials"], ["scope", "read write"]],
      authorization: basic,
    },
    {
      case: "password credentials without a scope",
      grant: { kind: "password" },
      auth: { username: "ann", password: "p w", scope: "" },
      fields: [["grant_type", "password"], ["username", "ann"], ["password", "p w"]],
      authorization: basic,
    },
    {
      case: "a refresh",
      grant: { kind: "refresh", refreshToken: "r-1" },
      fields: [["grant_type", "refresh_token"], ["refresh_token", "r-1"]],
      authorization: basic,
    },
    {
      case: "client authentication in the body",
      grant: { kind: "client_credentials" },
      auth: { clientAuthentication: "body" },
      fields: [["grant_type", "client_credentials"], ["scope", "read write"], ["client_id", "app one"], ["client_secret", "a:b"]],
    },
    {
      case: "header authentication with an empty secret falls back to the body",
      grant: { kind: "client_credentials" },
      auth: { clientSecret: "", scope: "" },
      fields: [["grant_type", "client_credentials"], ["client_id", "app one"]],
    },
  ])("$case", ({ grant, auth, fields, authorization }) => {
    const spec = buildTokenRequest(config(auth), grant, options);
    expect(spec).toMatchObject({
      requestId: "tok-1",
      method: "POST",
      url: "https://id.example.test/token",
      timeoutMs: 45_000,
      verifySsl: false,
      followRedirects: false,
      maxRedirects: 0,
    });
    expect(fieldsOf(spec)).toEqual(fields);
    expect(header(spec, "Accept")).toBe("application/json");
    expect(header(spec, "Content-Type")).toBe("application/x-www-form-urlencoded");
    expect(header(spec, "Authorization")).toBe(authorization);
  });

  it("refuses a token URL that is not a full http(s) URL", () => {
    expect(() => buildTokenRequest(config({ accessTokenUrl: "/token" }), { kind: "password" }, options)).toThrow(
      "Access Token URL must be a full http(s) URL.",
    );
  });
});

describe("the token endpoint's answer", () => {
  const now = 1_700_000_000_000;
  it.each([
    {
      case: "JSON with every field",
      args: [200, "application/json; charset=utf-8", ' {"access_token":"at","token_type":"mac","refresh_token":"rt","expires_in":3600,"scope":"read","id_token":"it"}'],
      result: { ok: true, token: { accessToken: "at", tokenType: "mac", refreshToken: "rt", expiresAt: now + 3_600_000, scope: "read", idToken: "it" } },
    },
    {
      case: "form parameters with expires_in as text",
      args: [200, "text/plain", "access_token=at&expires_in=3600"],
      result: { ok: true, token: { accessToken: "at", tokenType: "Bearer", expiresAt: now + 3_600_000 } },
    },
    {
      case: "JSON without a content type, a numeric token and expires_in 0",
      args: [200, "", '{"access_token":12345,"expires_in":0,"refresh_token":""}'],
      result: { ok: true, token: { accessToken: "12345", tokenType: "Bearer" } },
    },
    {
      case: "a 400 with a JSON error keeps the provider's code",
      args: [400, "application/json", '{"error":"invalid_grant","error_description":"Code used"}'],
      result: { ok: false, error: "invalid_grant", description: "Code used" },
    },
    {
      case: "an error with a numeric description",
      args: [200, "application/json", '{"error":"slow_down","error_description":5}'],
      result: { ok: false, error: "slow_down", description: "5" },
    },
    {
      case: "an error whose description is not text",
      args: [401, "", "error=invalid_client"],
      result: { ok: false, error: "invalid_client", description: "" },
    },
    {
      case: "a 502 with an empty body",
      args: [502, "text/html", "   "],
      result: { ok: false, error: "http_502", description: "The token endpoint answered 502." },
    },
    {
      case: "a 500 with a long page is cut to 500 characters",
      args: [500, "text/html", `<p>${"x".repeat(600)}</p>`],
      result: { ok: false, error: "http_500", description: `<p>${"x".repeat(497)}` },
    },
    {
      case: "a 200 without a token",
      args: [200, "application/json", '{"token_type":"Bearer"}'],
      result: { ok: false, error: "invalid_response", description: "The response has no access_token." },
    },
    {
      case: "a 200 that is neither JSON nor form",
      args: [200, "text/plain", "hello there"],
      result: { ok: false, error: "invalid_response", description: "The response has no access_token." },
    },
  ])("$case", ({ args: [status, type, body], result }) => {
    expect(parseTokenResponse(status as number, type as string, body as string, now)).toEqual(result);
  });

  it.each([
    { expiresIn: 20_000, expired: true },
    { expiresIn: 30_000, expired: true },
    { expiresIn: 31_000, expired: false },
    { expiresIn: undefined, expired: false },
  ])("a token running out in $expiresIn ms counts as expired: $expired", ({ expiresIn, expired }) => {
    expect(isTokenExpired(expiresIn === undefined ? {} : { expiresAt: now + expiresIn }, now)).toBe(expired);
  });
});
