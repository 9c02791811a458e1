import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { oauth2ConfigHash, RequestAuth, type OAuth2Auth, type OAuth2Token } from "@velorn/shared";
import { useState } from "react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { installServices } from "../../api/services";
import { cancelOAuth2Flow, oauth2FlowStore } from "../../oauth2/oauth2-flow";
import { oauth2TokenStore } from "../../oauth2/token-store";
import type { EffectiveAuth } from "../../requests/item-context";
import type { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { LoopbackServer, type Reply } from "../../test/loopback-http";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../testing/workbench-harness";
import { AuthPanel } from "./AuthPanel";
import { defaultCallbackUrl } from "./OAuth2Panel";
import { tokenExpiryText } from "./token-expiry";

const NOW = Date.UTC(2026, 0, 15, 12, 0, 0);

const server = new LoopbackServer();
let tokenAnswer: () => Reply;
let opened: string[];

beforeAll(async () => {
  await server.start();
});
afterAll(() => server.close());
beforeEach(() => {
  opened = [];
  server.seen.length = 0;
  tokenAnswer = () => ({
    status: 200,
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ access_token: "at-1", token_type: "Bearer", expires_in: 1800, refresh_token: "rt-1" }),
  });
  server.route = () => tokenAnswer();
});
afterEach(() => {
  cancelOAuth2Flow();
  oauth2TokenStore.reset();
});

interface Mounted {
  engine: WorkspaceSyncEngine;
  /** The authentication as the last edit left it. */
  current: () => RequestAuth;
  onOpenSource: ReturnType<typeof vi.fn>;
  itemId: string;
}

interface MountOptions {
  allowInherit?: boolean;
  resolved?: EffectiveAuth;
  readOnly?: boolean;
}

/** The panel over a request of a collection that defines `clientId`, held the way an editor holds its draft. */
async function mountAuth(initial: Parameters<typeof RequestAuth.parse>[0], options: MountOptions = {}): Promise<Mounted> {
  const { engine, bridge, mount } = await workbenchHarness();
  // The system browser only records what it is asked to open; the token flow reaches the bridge through the page's services.
  bridge.browser = { open: async (url: string) => void opened.push(url) };
  installServices({ bridge, api: null as never, tokens: null as never, keyOps: null as never, deviceInfo: null as never });
  const collection = engine.createItem("collection", null, {
    name: "Shop",
    variables: [{ id: "v1", key: "clientId", value: "shop-app", description: "", enabled: true, secret: false }],
  })!;
  const item = engine.createRequest(collection.id, { name: "Orders" });
  let latest = RequestAuth.parse(initial);
  const onOpenSource = vi.fn();
  function Holder() {
    const [auth, setAuth] = useState(latest);
    return (
      <AuthPanel
        auth={auth}
        onChange={(next) => {
          latest = next;
          setAuth(next);
        }}
        allowInherit={options.allowInherit ?? true}
        resolved={options.resolved ?? { auth }}
        onOpenSource={onOpenSource}
        readOnly={options.readOnly ?? false}
        itemId={item.id}
      />
    );
  }
  mount(<Holder />);
  return { engine, current: () => latest, onOpenSource, itemId: item.id };
}

const field = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;
const type = (testId: string, value: string) => fireEvent.change(field(testId), { target: { value } });
const shown = (testId: string) => screen.queryByTestId(testId) !== null;

function openSelect(testId: string) {
  fireEvent.keyDown(screen.getByTestId(testId), { key: "Enter" });
  return screen.getByRole("listbox");
}

function choose(testId: string, optionTestId: string) {
  openSelect(testId);
  fireEvent.click(screen.getByTestId(optionTestId));
}

const optionIds = (listbox: HTMLElement) => within(listbox).getAllByRole("option").map((option) => option.dataset.testid);
const selectText = (testId: string) => screen.getByTestId(testId).textContent;

const oauth2 = (fields: Partial<OAuth2Auth> = {}): OAuth2Auth =>
  RequestAuth.parse({
    type: "oauth2",
    authUrl: `${server.origin}/authorize`,
    accessTokenUrl: `${server.origin}/token`,
    clientId: "{{clientId}}",
    scope: "orders",
    ...fields,
  }) as OAuth2Auth;

/** The hash of the settings above as the item's variables resolve them. */
const hashOf = (auth: OAuth2Auth) => oauth2ConfigHash({ ...auth, clientId: auth.clientId.replace("{{clientId}}", "shop-app") });

let tokenCount = 0;
function token(fields: Partial<OAuth2Token> & Pick<OAuth2Token, "configHash">): OAuth2Token {
  tokenCount += 1;
  return { id: `tok-${tokenCount}`, name: `Token ${tokenCount}`, createdAt: NOW + tokenCount, accessToken: `access-${tokenCount}`, tokenType: "Bearer", ...fields };
}
const addToken = (added: OAuth2Token) => act(() => oauth2TokenStore.add(USER_ID, WORKSPACE_ID, added));

describe("tokenExpiryText", () => {
  it.each([
    { case: "no expiry", expiresAt: undefined, text: "No expiry" },
    { case: "expiring this instant", expiresAt: NOW, text: "Expired" },
    { case: "expired an hour ago", expiresAt: NOW - 3_600_000, text: "Expired" },
    { case: "30 minutes ahead", expiresAt: NOW + 30 * 60_000, text: "Expires in 30 min" },
    { case: "29.6 minutes ahead, rounded", expiresAt: NOW + 29.6 * 60_000, text: "Expires in 30 min" },
    { case: "20 seconds ahead", expiresAt: NOW + 20_000, text: "Expires in 0 min" },
    { case: "59.6 minutes ahead, which rounds to an hour", expiresAt: NOW + 59.6 * 60_000, text: `Expires ${new Date(NOW + 59.6 * 60_000).toLocaleString()}` },
    { case: "2 hours ahead", expiresAt: NOW + 7_200_000, text: `Expires ${new Date(NOW + 7_200_000).toLocaleString()}` },
  ])("$case: $text", ({ expiresAt, text }) => {
    expect(tokenExpiryText(expiresAt === undefined ? {} : { expiresAt }, NOW)).toBe(text);
  });
});

describe("AuthPanel", () => {
  it.each([
    { allowInherit: true, options: ["inherit", "none", "bearer", "basic", "apikey", "digest", "oauth2"] },
    { allowInherit: false, options: ["none", "bearer", "basic", "apikey", "digest", "oauth2"] },
  ])("offers the types in their order, inheriting only when allowed ($allowInherit)", async ({ allowInherit, options }) => {
    await mountAuth({ type: "none" }, { allowInherit });
    expect(selectText("auth-type")).toBe("No Auth");
    expect(optionIds(openSelect("auth-type"))).toEqual(options.map((option) => `auth-type-${option}`));
  });

  it("names the types as the user knows them", async () => {
    await mountAuth({ type: "none" });
    const labels = within(openSelect("auth-type")).getAllByRole("option").map((option) => option.textContent);
    expect(labels.join(" | ")).toBe("Inherit auth from parent | No Auth | Bearer Token | Basic Auth | API Key | Digest Auth | OAuth 2.0");
  });

  it("starts a chosen type from its own blank settings: values typed for another type are gone", async () => {
    const { current } = await mountAuth({ type: "basic", username: "ann", password: "secret" });
    choose("auth-type", "auth-type-bearer");
    expect(current()).toEqual({ type: "bearer", token: "" });
    type("auth-bearer-token", "{{token}}");
    choose("auth-type", "auth-type-basic");
    expect(current()).toEqual({ type: "basic", username: "", password: "" });
    expect([field("auth-basic-username").value, field("auth-basic-password").value]).toEqual(["", ""]);
  });

  it.each([
    { type: "apikey", shows: { "auth-apikey-in": "Header" } },
    { type: "oauth2", shows: { "auth-oauth2-grant": "Authorization Code", "auth-oauth2-client-auth": "Send as Basic Auth header", "auth-oauth2-add-to": "Request Headers" } },
  ])("a new $type shows its defaults", async ({ type: chosen, shows }) => {
    const { current } = await mountAuth({ type: "none" });
    choose("auth-type", `auth-type-${chosen}`);
    expect(current()).toEqual(RequestAuth.parse({ type: chosen }));
    for (const [testId, text] of Object.entries(shows)) expect(selectText(testId)).toBe(text);
    if (chosen === "oauth2") {
      expect(field("auth-oauth2-headerPrefix").value).toBe("Bearer");
      expect(field("auth-oauth2-auto-refresh").checked).toBe(true);
    }
  });

  it("a new Digest auth uses MD5 and answers the challenge", async () => {
    const { current } = await mountAuth({ type: "none" });
    choose("auth-type", "auth-type-digest");
    fireEvent.click(screen.getByTestId("auth-digest-advanced"));
    expect(selectText("auth-digest-algorithm")).toBe("MD5");
    expect(field("auth-digest-disable-retry").checked).toBe(false);
    expect(current()).toMatchObject({ type: "digest", algorithm: "MD5", disableRetry: false });
  });

  it("edits the fields of each simple type", async () => {
    const { current } = await mountAuth({ type: "apikey" });
    type("auth-apikey-key", "X-Api-Key");
    type("auth-apikey-value", "{{key}}");
    choose("auth-apikey-in", "auth-apikey-in-query");
    expect(current()).toEqual({ type: "apikey", key: "X-Api-Key", value: "{{key}}", in: "query" });
    expect(field("auth-apikey-key").placeholder).toBe("Key");
    expect(field("auth-apikey-key").getAttribute("spellcheck")).toBe("false");

    choose("auth-type", "auth-type-basic");
    type("auth-basic-username", "ann");
    type("auth-basic-password", "pw");
    expect(current()).toEqual({ type: "basic", username: "ann", password: "pw" });
    expect(field("auth-basic-password").type).toBe("password");
  });

  it("says that No Auth sends nothing", async () => {
    await mountAuth({ type: "none" });
    expect(screen.getByTestId("auth-panel").textContent).toContain("This request does not use any authorization.");
    expect(screen.getByTestId("auth-panel").textContent).toContain("The authorization header is generated when you send the request.");
  });

  it("names the inherited type and its source, and opens the source", async () => {
    const { onOpenSource } = await mountAuth(
      { type: "inherit" },
      { resolved: { auth: RequestAuth.parse({ type: "apikey" }), source: { id: "folder-7", type: "folder", name: "Admin" } } },
    );
    expect(screen.getByTestId("auth-inherited").textContent).toBe("This request is using API Key from Admin");
    fireEvent.click(screen.getByTestId("auth-inherited-source"));
    expect(onOpenSource).toHaveBeenCalledWith("folder-7");
  });

  it("says when no parent sets any auth", async () => {
    await mountAuth({ type: "inherit" }, { resolved: { auth: RequestAuth.parse({ type: "none" }) } });
    expect(screen.getByTestId("auth-inherited").textContent).toBe("No auth is set on the parent folders or collection.");
    expect(shown("auth-inherited-source")).toBe(false);
  });

  it("read-only: the item's settings cannot change, the device's tokens and dialogs stay in reach", async () => {
    await mountAuth(oauth2({ grantType: "password" }), { readOnly: true });
    for (const select of ["auth-type", "auth-oauth2-grant", "auth-oauth2-add-to", "auth-oauth2-client-auth"]) {
      expect((screen.getByTestId(select) as HTMLButtonElement).disabled).toBe(true);
    }
    expect(field("auth-oauth2-auto-refresh").disabled).toBe(true);
    for (const input of ["auth-oauth2-tokenName", "auth-oauth2-accessTokenUrl", "auth-oauth2-clientId", "auth-oauth2-clientSecret", "auth-oauth2-username", "auth-oauth2-password", "auth-oauth2-scope"]) {
      expect(field(input).readOnly).toBe(true);
    }
    expect((screen.getByTestId("auth-oauth2-token") as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByTestId("auth-oauth2-manage"));
    expect(shown("oauth2-manage-empty")).toBe(true);
  });

  it("read-only Digest: the checkbox, the algorithm and the fields are locked, the toggle still opens", async () => {
    await mountAuth({ type: "digest", username: "ann" }, { readOnly: true });
    expect(field("auth-digest-username").readOnly).toBe(true);
    fireEvent.click(screen.getByTestId("auth-digest-advanced"));
    expect(field("auth-digest-disable-retry").disabled).toBe(true);
    expect((screen.getByTestId("auth-digest-algorithm") as HTMLButtonElement).disabled).toBe(true);
    expect(field("auth-digest-nonce").readOnly).toBe(true);
  });
});

describe("DigestPanel", () => {
  it("keeps the challenge values behind the advanced toggle, in the challenge's order", async () => {
    const { current } = await mountAuth({ type: "digest" });
    const toggle = screen.getByTestId("auth-digest-advanced");
    expect(toggle.getAttribute("aria-expanded")).toBe("false");
    expect(shown("auth-digest-realm")).toBe(false);
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-expanded")).toBe("true");
    const order = [...screen.getByTestId("auth-panel").querySelectorAll("[data-testid^='auth-digest-']")].map((element) => element.getAttribute("data-testid"));
    expect(order).toEqual([
      "auth-digest-username",
      "auth-digest-password",
      "auth-digest-advanced",
      "auth-digest-disable-retry",
      "auth-digest-realm",
      "auth-digest-nonce",
      "auth-digest-algorithm",
      "auth-digest-qop",
      "auth-digest-nc",
      "auth-digest-cnonce",
      "auth-digest-opaque",
    ]);
    expect(["realm", "nonce", "qop", "nc", "cnonce", "opaque"].map((name) => field(`auth-digest-${name}`).placeholder)).toEqual([
      "testrealm@example.com",
      "From the server’s challenge",
      "auth",
      "00000001",
      "Random when empty",
      "From the server’s challenge",
    ]);

    type("auth-digest-username", "ann");
    type("auth-digest-nonce", "n-1");
    fireEvent.click(field("auth-digest-disable-retry"));
    choose("auth-digest-algorithm", "auth-digest-algorithm-SHA-256-sess");
    expect(current()).toMatchObject({ username: "ann", nonce: "n-1", disableRetry: true, algorithm: "SHA-256-sess" });
    fireEvent.click(toggle);
    expect(shown("auth-digest-nonce")).toBe(false);
  });
});

describe("OAuth2Panel", () => {
  const configFields = () =>
    [...screen.getByTestId("auth-panel").querySelectorAll("input[data-testid^='auth-oauth2-']")]
      .map((element) => element.getAttribute("data-testid")!.replace("auth-oauth2-", ""))
      .filter((name) => !["headerPrefix", "auto-refresh"].includes(name));

  it.each([
    { grant: "authorization_code", fields: ["tokenName", "callbackUrl", "authUrl", "accessTokenUrl", "clientId", "clientSecret", "scope", "state"], secret: "Client secret" },
    { grant: "authorization_code_pkce", fields: ["tokenName", "callbackUrl", "authUrl", "accessTokenUrl", "clientId", "clientSecret", "scope", "state"], secret: "Optional with PKCE" },
    { grant: "client_credentials", fields: ["tokenName", "accessTokenUrl", "clientId", "clientSecret", "scope"], secret: "Client secret" },
    { grant: "password", fields: ["tokenName", "accessTokenUrl", "clientId", "clientSecret", "username", "password", "scope"], secret: "Client secret" },
  ] as const)("$grant asks for the fields of its grant", async ({ grant, fields, secret }) => {
    await mountAuth(oauth2({ grantType: grant }));
    expect(configFields()).toEqual(fields);
    expect(field("auth-oauth2-clientSecret").placeholder).toBe(secret);
    expect(field("auth-oauth2-clientSecret").type).toBe("password");
  });

  it("hides the header prefix when the token goes into the query", async () => {
    const { current } = await mountAuth(oauth2());
    choose("auth-oauth2-add-to", "auth-oauth2-add-to-query");
    expect(current()).toMatchObject({ addTokenTo: "query" });
    expect(shown("auth-oauth2-headerPrefix")).toBe(false);
  });

  it.each([
    { callbackUrl: "", hint: false },
    { callbackUrl: "default", hint: false },
    { callbackUrl: "  default  ", hint: false },
    { callbackUrl: "https://mine.test/callback", hint: true },
  ])("callback URL “$callbackUrl”: paste hint shown $hint", async ({ callbackUrl, hint }) => {
    await mountAuth(oauth2());
    const defaultUrl = defaultCallbackUrl(oauth2());
    expect(field("auth-oauth2-callbackUrl").placeholder).toBe(defaultUrl);
    type("auth-oauth2-callbackUrl", callbackUrl.replace("default", defaultUrl));
    const text = screen.queryByText("With your own callback URL the app can’t receive the code: paste it when asked.");
    expect(text !== null).toBe(hint);
  });

  it("lists every token of the workspace and uses the newest one for its settings until another is chosen", async () => {
    const auth = oauth2();
    await mountAuth(auth);
    expect(selectText("auth-oauth2-token")).toBe("No token");
    expect(shown("auth-oauth2-current")).toBe(false);
    const older = token({ configHash: hashOf(auth), expiresAt: NOW - 1 });
    const other = token({ configHash: "another-configuration", name: "Elsewhere" });
    const newer = token({ configHash: hashOf(auth), expiresAt: Date.now() + 30 * 60_000 + 10_000, refreshToken: "rt", tokenType: "bearer" });
    addToken(older);
    addToken(other);
    addToken(newer);

    expect(selectText("auth-oauth2-token")).toBe(newer.name);
    expect(screen.getByTestId("auth-oauth2-current").textContent).toBe("bearer · Expires in 30 min · can be refreshed");
    const listbox = openSelect("auth-oauth2-token");
    expect(within(listbox).getAllByRole("option").map((option) => option.textContent)).toEqual(["No token", newer.name, other.name, `${older.name} (expired)`]);
    fireEvent.click(screen.getByTestId(`auth-oauth2-token-${older.id}`));
    expect(selectText("auth-oauth2-token")).toBe(`${older.name} (expired)`);
    expect(screen.getByTestId("auth-oauth2-current").textContent).toBe("Bearer · Expired");

    // "No token" drops the choice: the newest matching token applies again at once.
    choose("auth-oauth2-token", "auth-oauth2-token-none");
    expect(selectText("auth-oauth2-token")).toBe(newer.name);
  });

  it("follows the settings' hash: another scope has no token until one is chosen or fetched", async () => {
    const auth = oauth2();
    await mountAuth(auth);
    const saved = token({ configHash: hashOf(auth) });
    addToken(saved);
    expect(selectText("auth-oauth2-token")).toBe(saved.name);
    type("auth-oauth2-scope", "orders admin");
    expect(selectText("auth-oauth2-token")).toBe("No token");
    // The client secret is no part of the hash.
    type("auth-oauth2-scope", "orders");
    type("auth-oauth2-clientSecret", "changed");
    expect(selectText("auth-oauth2-token")).toBe(saved.name);
  });

  it("hashes the settings with the item's variables resolved", async () => {
    const auth = oauth2();
    await mountAuth(auth);
    addToken(token({ configHash: oauth2ConfigHash(auth), name: "Unresolved" }));
    expect(selectText("auth-oauth2-token")).toBe("No token");
    addToken(token({ configHash: hashOf(auth), name: "Resolved" }));
    expect(selectText("auth-oauth2-token")).toBe("Resolved");
  });
});

describe("ManageTokensDialog", () => {
  it("shows each token's expiry and details, uses one for the settings and deletes without asking", async () => {
    const auth = oauth2();
    await mountAuth(auth);
    const older = token({ configHash: hashOf(auth), scope: "orders", refreshToken: "rt", idToken: "id.jwt.text" });
    const newer = token({ configHash: hashOf(auth) });
    addToken(older);
    addToken(newer);
    fireEvent.click(screen.getByTestId("auth-oauth2-manage"));
    const dialog = screen.getByTestId("oauth2-manage");
    expect(dialog.textContent).toContain("OAuth 2.0 tokens are kept on this device only, encrypted, and never synced.");
    const entry = (tok: OAuth2Token) => screen.getByTestId(`oauth2-token-${tok.id}`);
    expect(within(dialog).getAllByRole("listitem").map((item) => item.dataset.testid)).toEqual([`oauth2-token-${newer.id}`, `oauth2-token-${older.id}`]);
    expect(entry(newer).textContent).toContain("No expiry · in use");
    expect((screen.getByTestId(`oauth2-token-use-${newer.id}`) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(screen.getByTestId(`oauth2-token-details-${older.id}`));
    expect(entry(older).querySelector("dl")?.textContent).toBe(
      `Access token${older.accessToken}TypeBearerScopeordersRefresh tokenYesReceived${new Date(older.createdAt).toLocaleString()}ID tokenid.jwt.text`,
    );
    // One entry open at a time.
    fireEvent.click(screen.getByTestId(`oauth2-token-details-${newer.id}`));
    expect(entry(older).querySelector("dl")).toBeNull();
    expect(entry(newer).querySelector("dl")?.textContent).toContain("Scope—Refresh tokenNo");
    expect(entry(newer).querySelector("dl")?.textContent).not.toContain("ID token");

    fireEvent.click(screen.getByTestId(`oauth2-token-use-${older.id}`));
    expect(entry(older).textContent).toContain("in use");
    expect(selectText("auth-oauth2-token")).toBe(older.name);

    // Deleting the chosen token makes the newest current again.
    fireEvent.click(screen.getByTestId(`oauth2-token-delete-${older.id}`));
    expect(screen.queryByTestId(`oauth2-token-${older.id}`)).toBeNull();
    expect(entry(newer).textContent).toContain("in use");
    expect(selectText("auth-oauth2-token")).toBe(newer.name);
    fireEvent.click(screen.getByTestId(`oauth2-token-delete-${newer.id}`));
    expect(screen.getByTestId("oauth2-manage-empty").textContent).toBe("No tokens yet. Use “Get New Access Token”.");
    expect(oauth2TokenStore.list(WORKSPACE_ID)).toEqual([]);
  });
});

describe("GetTokenDialog", () => {
  const flowStatus = () => oauth2FlowStore.getState().status;

  it("gets a token from the endpoint directly, names it and hands it to the settings", async () => {
    await mountAuth(oauth2({ grantType: "client_credentials", tokenName: "Shop token", clientSecret: "shh" }));
    fireEvent.click(screen.getByTestId("auth-oauth2-get-token"));
    expect(screen.getByTestId("oauth2-dialog").textContent).toContain("Get new access token");
    expect(shown("oauth2-exchanging")).toBe(true);
    expect(screen.getByTestId("oauth2-close").textContent).toBe("Close");

    await waitFor(() => expect(shown("oauth2-done")).toBe(true));
    expect(screen.getByTestId("oauth2-done").textContent).toBe(
      "Token received“Shop token” (Bearer, expires in 30 min) is now used by this request and any other with the same settings.",
    );
    expect(Object.fromEntries(new URLSearchParams(server.seen[0]?.body))).toEqual({ grant_type: "client_credentials", scope: "orders" });
    expect(server.seen[0]?.headers.authorization).toBe(`Basic ${btoa("shop-app:shh")}`);
    expect(selectText("auth-oauth2-token")).toBe("Shop token");

    const close = screen.getByTestId("oauth2-close");
    expect([close.textContent, close.className.includes("vn-button--primary")]).toEqual(["Use token", true]);
    fireEvent.click(close);
    expect(shown("oauth2-dialog")).toBe(false);
    expect(flowStatus()).toBe("idle");
  });

  it("writes the times of an unnamed token's name and its expiry alike", async () => {
    tokenAnswer = () => ({ status: 200, headers: { "content-type": "application/json" }, body: JSON.stringify({ access_token: "at-2", token_type: "Bearer", expires_in: 7200 }) });
    await mountAuth(oauth2({ grantType: "client_credentials", clientSecret: "shh" }));
    fireEvent.click(screen.getByTestId("auth-oauth2-get-token"));
    await waitFor(() => expect(shown("oauth2-done")).toBe(true));
    const [token] = oauth2TokenStore.list(WORKSPACE_ID);
    const text = screen.getByTestId("oauth2-done").textContent!;
    // The name is "Token " and the time it came; both times as the locale writes them, "PM" never turned to "pm".
    expect(text).toContain(`“${token!.name}”`);
    expect(text).toContain(`(Bearer, expires ${new Date(token!.expiresAt!).toLocaleString()})`);
  });

  it.each([
    {
      case: "the endpoint's own error with its description",
      answer: { status: 400, headers: { "content-type": "application/json" }, body: JSON.stringify({ error: "invalid_client", error_description: "Unknown client." }) },
      title: "invalid_client",
      text: "Unknown client.",
    },
    {
      case: "an error without a description",
      answer: { status: 401, headers: { "content-type": "application/json" }, body: JSON.stringify({ error: "access_denied" }) },
      title: "access_denied",
      text: "The provider didn’t give a reason.",
    },
    { case: "a bare status", answer: { status: 502, body: "" }, title: "http_502", text: "The token endpoint answered 502." },
  ])("shows $case as a danger banner titled with the code", async ({ answer, title, text }) => {
    tokenAnswer = () => answer;
    await mountAuth(oauth2({ grantType: "client_credentials" }));
    fireEvent.click(screen.getByTestId("auth-oauth2-get-token"));
    const banner = await screen.findByTestId("oauth2-error");
    expect(banner.querySelector(".vn-banner__title")?.textContent).toBe(title);
    expect(banner.querySelector(".vn-banner__text")?.textContent).toBe(text);
    expect(oauth2TokenStore.list(WORKSPACE_ID)).toEqual([]);
    // The panel itself is untouched.
    expect(selectText("auth-oauth2-token")).toBe("No token");
  });

  it("reports settings the flow cannot start with", async () => {
    await mountAuth(oauth2({ authUrl: "not a url" }));
    fireEvent.click(screen.getByTestId("auth-oauth2-get-token"));
    const banner = await screen.findByTestId("oauth2-error");
    expect(banner.textContent).toBe("invalid_configAuth URL must be a full http(s) URL.");
    expect(opened).toEqual([]);
  });

  it("waits for the browser, opens it again, and takes a pasted answer", async () => {
    await mountAuth(oauth2({ grantType: "authorization_code_pkce" }));
    fireEvent.click(screen.getByTestId("auth-oauth2-get-token"));
    await screen.findByTestId("oauth2-waiting");
    expect(screen.getByTestId("oauth2-waiting").textContent).toContain(
      "Finish signing in in your browser. Velorn continues by itself when the provider sends you back.",
    );
    await waitFor(() => expect(opened).toHaveLength(1));
    const state = new URL(opened[0]!).searchParams.get("state")!;
    fireEvent.click(screen.getByTestId("oauth2-reopen"));
    await waitFor(() => expect(opened).toEqual([opened[0], opened[0]]));

    // Blank text is not an answer.
    type("oauth2-paste", "   ");
    fireEvent.click(screen.getByTestId("oauth2-paste-submit"));
    expect(flowStatus()).toBe("waiting");

    type("oauth2-paste", `  code=abc&state=${encodeURIComponent(state)}  `);
    fireEvent.click(screen.getByTestId("oauth2-paste-submit"));
    await screen.findByTestId("oauth2-done");
    const form = Object.fromEntries(new URLSearchParams(server.seen[0]?.body));
    expect(form).toMatchObject({ grant_type: "authorization_code", code: "abc", client_id: "shop-app" });
    expect(form.code_verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });

  it("refuses a pasted answer of another flow, and dismissing the dialog stops waiting", async () => {
    await mountAuth(oauth2());
    fireEvent.click(screen.getByTestId("auth-oauth2-get-token"));
    await screen.findByTestId("oauth2-waiting");
    type("oauth2-paste", "code=abc&state=someone-else");
    fireEvent.click(screen.getByTestId("oauth2-paste-submit"));
    const banner = await screen.findByTestId("oauth2-error");
    expect(banner.textContent).toBe("state_mismatchThe response doesn’t belong to this request (state mismatch). Start again.");
    expect(server.seen).toEqual([]);

    fireEvent.click(screen.getByTestId("auth-oauth2-get-token"));
    await screen.findByTestId("oauth2-waiting");
    fireEvent.keyDown(screen.getByTestId("oauth2-dialog"), { key: "Escape" });
    expect(shown("oauth2-dialog")).toBe(false);
    expect(oauth2FlowStore.getState()).toMatchObject({ status: "idle", pending: null });
  });
});
