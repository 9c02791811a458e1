import { hostname } from "node:os";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchAgain, launchApp, waitFor, type RunningApp } from "../harness/app.ts";

let app: RunningApp;

beforeAll(async () => {
  app = await launchApp();
});

afterAll(async () => {
  await app?.close();
});

describe("the desktop shell", () => {
  it("serves the page from the embedded files under its content security policy", async () => {
    expect(await app.session.url()).toMatch(/^velorn-app:\/\/localhost\//);
    expect(await app.session.title()).toBe("Velorn");
    // An inline script is blocked by the policy, a page file of the app loads.
    const inlineRan = await app.session.executeAsync<boolean>(`
      const done = arguments[0];
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.head.appendChild(script);
      setTimeout(() => done(window.__inlineRan === true), 200);`);
    expect(inlineRan).toBe(false);
    const secure = await app.session.execute<boolean>("return window.isSecureContext && !!crypto.subtle;");
    expect(secure).toBe(true);
  });

  it("answers app_info through the bridge", async () => {
    const info = await app.invoke("app_info");
    expect(info).toEqual({
      ok: true,
      value: { version: "0.11.4", platform: "linux", deviceName: hostname().slice(0, 80), updatesEnabled: false },
    });
    const keys = await app.session.executeAsync<string[]>(
      `window.__VELORN_IPC__.invoke("app_info", {}).then((v) => arguments[0](Object.keys(v)));`,
    );
    expect(keys).toEqual(["version", "platform", "deviceName", "updatesEnabled"]);
  });

  it("rejects calls the permission table refuses and names it cannot find", async () => {
    const cases: [string, string][] = [
      ["plugin:sql|close", "Command plugin:sql|close not allowed by ACL"],
      ["plugin:dialog|message", "Command plugin:dialog|message not allowed by ACL"],
      ["plugin:window|close", "Command plugin:window|close not allowed by ACL"],
      ["App_info", "Command App_info not found"],
    ];
    for (const [command, error] of cases) {
      expect(await app.invoke(command)).toEqual({ ok: false, error });
    }
    expect(await app.invoke("secure_store_set", { key: "k" })).toEqual({
      ok: false,
      error: "invalid args `value` for command `secure_store_set`: command secure_store_set missing required key value",
    });
  });

  it("says so when a call's text holds a lone surrogate", async () => {
    const error = await app.session.executeAsync<string>(`
      const done = arguments[0];
      window.__VELORN_IPC__.invoke("secure_store_set", { key: "k", value: "a" + String.fromCharCode(0xd800) })
        .then(() => done("answered"), (e) => done(String(e)));`);
    expect(error).toBe("A call holds a lone surrogate (half of a UTF-16 pair), which is not valid Unicode text");
  });

  it("keeps the opener within its URL scope", async () => {
    const refused = await app.invoke("plugin:opener|open_url", { url: "http://example.com/" });
    expect(refused.ok).toBe(false);
  });

  it("shows the main window at its configured size", async () => {
    // The page shows the window after its first render; the host's fall-back does after 3 s.
    await waitFor("the main window to be shown", async () => {
      const visible = await app.invoke("plugin:window|is_visible", { label: "main" });
      return visible.ok && visible.value === true ? true : undefined;
    });
    const size = await app.invoke("plugin:window|inner_size", { label: "main" });
    expect(size).toEqual({ ok: true, value: { width: 1280, height: 800 } });
    await app.screenshot("shell-main-window");
  });

  it("delivers a deep link from a second launch with one velorn URL", async () => {
    await app.session.execute(`
      window.__links = [];
      window.__VELORN_IPC__.listen("deep-link://new-url", (urls) => window.__links.push(...urls));`);
    expect(await launchAgain(["velorn://open/ws-1/item-1"])).toBe(0);
    const links = await app.waitForPage<string[]>("window.__links.length > 0 && window.__links");
    expect(links).toEqual(["velorn://open/ws-1/item-1"]);
    expect(await app.invoke("plugin:deep-link|get_current")).toEqual({
      ok: true,
      value: ["velorn://open/ws-1/item-1"],
    });
  });

  it("delivers nothing for a second launch with two URLs or another scheme", async () => {
    await app.session.execute("window.__links = [];");
    expect(await launchAgain(["velorn://a", "velorn://b"])).toBe(0);
    expect(await launchAgain(["https://example.com/"])).toBe(0);
    // Launches are handed over in turn: once a later good link arrives, anything the two before
    // would have delivered is already there.
    expect(await launchAgain(["velorn://after"])).toBe(0);
    const links = await app.waitForPage<string[]>("window.__links.length > 0 && window.__links");
    expect(links).toEqual(["velorn://after"]);
  });
});
