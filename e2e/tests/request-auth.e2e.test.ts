// Request authentication set up in the Authorization panel of the real window and sent through the
// host's engine to loopback servers, which say what they received: Basic, Bearer, API key in the
// header and the query, Digest answering the server's challenge, and OAuth 2.0 with PKCE whose
// browser step goes through the recorder that stands in for the system browser.
import { createHash } from "node:crypto";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { LoopbackServer, type Reply, type SeenRequest } from "../../web/src/test/loopback-http.ts";
import { launchAgain, launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { freshProfile, type Profile } from "../harness/profile.ts";
import { seedAccount, signInToWorkbench } from "../harness/seeded-workbench.ts";

const devServer = useDevServer();
const api = new LoopbackServer();
let profile: Profile;
let app: RunningApp;
let page: ReturnType<typeof pageActions>;
/** Vault / Door, a request of its own auth, and Vault / Admin (API key) / Admin list, which inherits it. */
let seeded: { collectionId: string; folderId: string; requestId: string; inheritingId: string };

const DIGEST = { realm: "shop@example.com", nonce: "nonce-e2e-1", opaque: "opaque-e2e" };
const md5 = (text: string) => createHash("md5").update(text).digest("hex");

/** The fields of a Digest Authorization header. */
function digestFields(header: string): Record<string, string> {
  const fields: Record<string, string> = {};
  for (const match of header.replace(/^Digest\s+/, "").matchAll(/([a-z]+)=(?:"((?:[^"\\]|\\.)*)"|([^,\s]+))/g)) {
    fields[match[1]!] = match[2] ?? match[3]!;
  }
  return fields;
}

/** A server that checks a Digest answer the way RFC 7616 says, for the user ann with the password pw. */
function digestAnswer(request: SeenRequest): Reply {
  const fields = digestFields(request.headers.authorization ?? "");
  const ha1 = md5(`ann:${DIGEST.realm}:pw`);
  const ha2 = md5(`${request.method}:${fields.uri}`);
  const expected = md5(`${ha1}:${DIGEST.nonce}:${fields.nc}:${fields.cnonce}:auth:${ha2}`);
  if (fields.response === expected && fields.opaque === DIGEST.opaque) return { status: 200, body: "welcome ann" };
  return {
    status: 401,
    headers: { "www-authenticate": `Digest realm="${DIGEST.realm}", qop="auth", nonce="${DIGEST.nonce}", opaque="${DIGEST.opaque}"` },
    body: "who are you",
  };
}

function answer(request: SeenRequest): Reply {
  const url = new URL(request.url, api.origin);
  if (url.pathname === "/digest") return digestAnswer(request);
  if (url.pathname === "/authorize") {
    // The provider signs the user in and sends the browser to the redirect URI with a code that remembers the challenge.
    const back = new URL(url.searchParams.get("redirect_uri")!);
    back.searchParams.set("code", `code:${url.searchParams.get("code_challenge")}`);
    back.searchParams.set("state", url.searchParams.get("state") ?? "");
    return { status: 302, headers: { location: back.toString() } };
  }
  if (url.pathname === "/token") {
    const form = new URLSearchParams(request.body);
    const verified = createHash("sha256").update(form.get("code_verifier") ?? "").digest("base64url") === form.get("code")?.replace(/^code:/, "");
    return verified
      ? { status: 200, headers: { "content-type": "application/json" }, body: '{"access_token":"oauth-panel-token","token_type":"Bearer","expires_in":3600}' }
      : { status: 400, headers: { "content-type": "application/json" }, body: '{"error":"invalid_grant","error_description":"PKCE check failed"}' };
  }
  return { status: 200, headers: { "content-type": "application/json" }, body: '{"ok":true}' };
}

/** The panel scrolls inside the request half of the split: brings a control to the middle of it. */
const scrollToCentre = (testId: string) =>
  app.session.execute(`document.querySelector('[data-testid="' + arguments[0] + '"]').scrollIntoView({ block: "center" });`, [testId]);

async function choose(select: string, option: string): Promise<void> {
  await scrollToCentre(select);
  await page.click(select);
  await page.click(option);
  await app.waitForPage(`!document.querySelector('[role="listbox"]')`);
}

/** Sends the open request and answers what the API received for it. */
async function send(path: string): Promise<SeenRequest[]> {
  api.seen.length = 0;
  await page.click("request-send");
  await waitFor("the response", async () => ((await page.text("response-status")).includes("200") ? true : undefined));
  return api.seen.filter((seen) => new URL(seen.url, api.origin).pathname === path);
}

/** Sets the request's URL and switches its authentication to `type`, from the type's blank settings. */
async function authAs(type: string, path: string): Promise<void> {
  await page.type("request-url", `${api.origin}${path}`);
  await page.click("request-tab-auth");
  await choose("auth-type", `auth-type-${type}`);
}

/** The account's workspace, filled straight against the server before the app signs in. */
async function seedWorkspace(account: Awaited<ReturnType<typeof seedAccount>>) {
  const seed = new WorkspaceSyncEngine({
    workspaceId: account.workspaceId,
    userId: account.userId,
    api: account.api,
    keyRing: account.keyRing,
    persistence: createMemoryPersistence(),
  });
  await seed.load();
  const collection = seed.createItem("collection", null, { name: "Vault" })!;
  const folder = seed.createItem("folder", collection.id, { name: "Admin", auth: { type: "apikey", key: "X-Folder-Key", value: "folder-key-1", in: "header" } })!;
  const request = seed.createRequest(collection.id, { name: "Door", auth: { type: "none" } });
  const inheriting = seed.createRequest(folder.id, { name: "Admin list", url: `${api.origin}/admin`, auth: { type: "inherit" } });
  await seed.flush();
  seed.dispose();
  return { collectionId: collection.id, folderId: folder.id, requestId: request.id, inheritingId: inheriting.id };
}

beforeAll(async () => {
  api.route = answer;
  await api.start();
  const account = await seedAccount(devServer, "Auth");
  seeded = await seedWorkspace(account);
  profile = freshProfile();
  app = await launchApp({ env: profile.env });
  await signInToWorkbench(app, account);
  page = pageActions(app);
  await page.click(`tree-toggle-${seeded.collectionId}`);
  await page.click(`tree-request-${seeded.requestId}`);
  await page.shown("request-url");
});

afterAll(async () => {
  await app?.close();
  profile?.remove();
  await api.close();
});

beforeEach(() => {
  api.seen.length = 0;
});

describe("request authentication from the Authorization panel", () => {
  it("sends Basic, Bearer and API key credentials as the panel sets them", async () => {
    await authAs("basic", "/basic");
    await page.type("auth-basic-username", "ann");
    await page.type("auth-basic-password", "s3cret:pw");
    await page.screenshotBothThemes("request-auth-basic");
    const [basic] = await send("/basic");
    expect(basic?.headers.authorization).toBe(`Basic ${Buffer.from("ann:s3cret:pw").toString("base64")}`);

    // Another type starts blank: nothing of the Basic credentials goes along.
    await authAs("bearer", "/bearer");
    expect(await app.session.execute(`return document.querySelector('[data-testid="auth-bearer-token"]').value;`)).toBe("");
    await page.type("auth-bearer-token", "bearer-panel-1");
    const [bearer] = await send("/bearer");
    expect(bearer?.headers.authorization).toBe("Bearer bearer-panel-1");

    await authAs("apikey", "/apikey");
    await page.type("auth-apikey-key", "X-Api-Key");
    await page.type("auth-apikey-value", "key-in-header");
    const [header] = await send("/apikey");
    expect(header?.headers["x-api-key"]).toBe("key-in-header");
    expect(header?.headers.authorization).toBeUndefined();

    await choose("auth-apikey-in", "auth-apikey-in-query");
    await page.type("auth-apikey-key", "api key");
    await page.type("auth-apikey-value", "v&1");
    await page.screenshotBothThemes("request-auth-apikey");
    const [query] = await send("/apikey");
    expect(query?.url).toBe("/apikey?api%20key=v%261");
    expect(query?.headers["x-api-key"]).toBeUndefined();
  });

  it("answers the server's Digest challenge once with the panel's credentials", async () => {
    await authAs("digest", "/digest");
    await page.type("auth-digest-username", "ann");
    await page.type("auth-digest-password", "pw");
    await page.click("auth-digest-advanced");
    await page.shown("auth-digest-realm");
    await scrollToCentre("auth-digest-nonce");
    await page.screenshotBothThemes("request-auth-digest");
    const [challenged, answered] = await send("/digest");
    expect(challenged?.headers.authorization).toBeUndefined();
    expect(digestFields(answered?.headers.authorization ?? "")).toMatchObject({
      username: "ann",
      realm: DIGEST.realm,
      nonce: DIGEST.nonce,
      uri: "/digest",
      algorithm: "MD5",
      qop: "auth",
      nc: "00000001",
      opaque: DIGEST.opaque,
    });
  });

  it("gets an OAuth 2.0 token with PKCE through the browser and the service's callback page, then sends it", async () => {
    await authAs("oauth2", "/orders");
    await choose("auth-oauth2-grant", "auth-oauth2-grant-authorization_code_pkce");
    await page.type("auth-oauth2-tokenName", "Panel token");
    await page.type("auth-oauth2-authUrl", `${api.origin}/authorize`);
    await page.type("auth-oauth2-accessTokenUrl", `${api.origin}/token`);
    await page.type("auth-oauth2-clientId", "panel-app");
    await page.type("auth-oauth2-scope", "orders");
    await scrollToCentre("auth-oauth2-add-to");
    await page.screenshotBothThemes("request-auth-oauth2");
    await scrollToCentre("auth-oauth2-clientId");
    await page.screenshotBothThemes("request-auth-oauth2-configure");
    await page.click("auth-oauth2-get-token");
    await page.shown("oauth2-waiting");
    await page.screenshotBothThemes("request-auth-oauth2-waiting");

    // The system browser's part: it opens the authorization URL, the provider sends it to the
    // service's callback page, and that page hands the answer to the app through its link.
    const [authorizeUrl] = await waitFor("the page the browser was asked to open", async () => {
      const urls = profile.openedUrls();
      return urls.length > 0 ? urls : undefined;
    });
    const authorize = new URL(authorizeUrl!);
    expect(authorize.searchParams.get("redirect_uri")).toBe(`${devServer.origin}/oauth2/callback`);
    expect(authorize.searchParams.get("code_challenge_method")).toBe("S256");
    const sentBack = (await fetch(authorize, { redirect: "manual" })).headers.get("location")!;
    const callbackPage = await (await fetch(sentBack)).text();
    // The link as the browser reads it out of the page's refresh instruction, character references decoded.
    const appLink = /url=(velorn:\/\/oauth2\/callback\?[^"]+)"/
      .exec(callbackPage)?.[1]
      ?.replace(/&#(\d+);/g, (_, code: string) => String.fromCharCode(Number(code)))
      .replaceAll("&amp;", "&");
    expect(appLink).toBeDefined();
    expect(await launchAgain([appLink!])).toBe(0);

    const outcome = await app.waitForPage<string>(`document.querySelector('[data-testid="oauth2-done"], [data-testid="oauth2-error"]')?.textContent`, 20_000);
    expect(outcome).toContain("Token received“Panel token” (Bearer, expires ");
    const [tokenRequest] = api.seen.filter((seen) => seen.url === "/token");
    expect(Object.fromEntries(new URLSearchParams(tokenRequest?.body))).toMatchObject({
      grant_type: "authorization_code",
      client_id: "panel-app",
      redirect_uri: `${devServer.origin}/oauth2/callback`,
    });
    await page.screenshotBothThemes("request-auth-oauth2-done");
    await page.click("oauth2-close");
    await app.waitForPage(`!document.querySelector('[data-testid="oauth2-dialog"]')`);
    expect(await page.text("auth-oauth2-token")).toBe("Panel token");
    expect(await page.text("auth-oauth2-current")).toMatch(/^Bearer · Expires /);

    const [sent] = await send("/orders");
    expect(sent?.headers.authorization).toBe("Bearer oauth-panel-token");

    await page.click("auth-oauth2-manage");
    await page.shown("oauth2-manage");
    const details = await app.session.execute<string>(`return document.querySelector('[data-testid^="oauth2-token-details-"]').dataset.testid;`);
    await page.click(details);
    expect(await page.text("oauth2-manage")).toContain("Access tokenoauth-panel-tokenTypeBearerScope—Refresh tokenNo");
    await page.screenshotBothThemes("request-auth-oauth2-manage");
    await page.click("dialog-close");
    await app.waitForPage(`!document.querySelector('[data-testid="oauth2-manage"]')`);
  });

  it("names the inherited API key and its folder, sends it, and opens the folder", async () => {
    await page.click(`tree-toggle-${seeded.folderId}`);
    await page.click(`tree-request-${seeded.inheritingId}`);
    await page.click("request-tab-auth");
    expect(await page.text("auth-type")).toBe("Inherit auth from parent");
    expect(await page.text("auth-inherited")).toBe("This request is using API Key from Admin");
    await page.screenshotBothThemes("request-auth-inherited");
    const [sent] = await send("/admin");
    expect(sent?.headers["x-folder-key"]).toBe("folder-key-1");
    await page.click("auth-inherited-source");
    await app.waitForPage(`document.querySelector('[data-testid="tab-${seeded.folderId}"][aria-selected="true"]')`);
  });
});
