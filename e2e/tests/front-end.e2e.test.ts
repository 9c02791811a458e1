import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchAgain, launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { forgetStoredSessions } from "../harness/seeded-workbench.ts";
import { xInput } from "../harness/x-input.ts";

let app: RunningApp;

beforeAll(async () => {
  // These are a first start's screens: a session an earlier flow left in the session's keyring would
  // be resumed instead, so a start before them forgets it.
  const before = await launchApp();
  await forgetStoredSessions(before);
  await before.close();
  // The host's own reveal waits far longer than any wait below, so a window that shows was shown by
  // the page, however slow the machine.
  app = await launchApp({ env: { VELORN_AUTOMATION_REVEAL_MS: "600000" } });
});

afterAll(async () => {
  await app?.close();
});

const route = () => app.session.execute<string>("return window.location.hash;");

describe("the front end in the host", () => {
  it("boots from the embedded files, shows the window itself and lands on sign-in", async () => {
    // Visible long before the host's own reveal: the page showed it.
    await waitFor("the main window to show", async () => {
      const visible = await app.invoke("plugin:window|is_visible", { label: "main" });
      return visible.ok && visible.value === true ? true : undefined;
    });

    await app.waitForPage("window.location.hash === '#/sign-in'");
    const scripts = await app.session.execute<string[]>(
      "return [...document.scripts].map((s) => s.src ? new URL(s.src).pathname : 'inline');",
    );
    expect(scripts).toHaveLength(1);
    expect(scripts[0]).toMatch(/^\/assets\/index-[\w-]+\.js$/);
  });

  // What the start-up bench times as the first screen usable: the sign-in's e-mail field enabled and
  // holding the focus, so that the first keys a person types go into it.
  it("lands on sign-in with the e-mail field focused, taking typed keys", async () => {
    await app.waitForPage("window.location.hash === '#/sign-in'");
    await waitFor("the e-mail field focused", async () =>
      (await app.session.execute<boolean>(
        "const input = document.querySelector('[data-testid=\"signin-email\"]'); return !!input && !input.disabled && document.activeElement === input;",
      ))
        ? true
        : undefined,
    );
    await xInput(app).type("first@example.com");
    await waitFor("the typed address in the field", async () => {
      const value = await app.session.execute<string>("return document.querySelector('[data-testid=\"signin-email\"]').value;");
      return value === "first@example.com" ? true : undefined;
    });
  });

  it("answers the bridge of the main frame only, not messages from another frame or without its key", async () => {
    expect((await app.invoke("app_info")).ok).toBe(true);
    // A frame of the page's own origin that runs script reaches the same message handler, but not the
    // main frame's bridge: its messages, like the main frame's own without the key, are refused.
    const answers = await app.session.executeAsync<string[]>(
      `const done = arguments[0];
       const frame = document.createElement("iframe");
       document.body.appendChild(frame);
       const post = (handlers, message) => handlers.velornIpc.postMessage(message).then(
         (value) => "answered " + value, (error) => "refused: " + (error && error.message ? error.message : String(error)));
       Promise.all([
         post(frame.contentWindow.webkit.messageHandlers, { command: "app_info", args: {} }),
         post(frame.contentWindow.webkit.messageHandlers, { command: "app_info", args: {}, key: "0".repeat(64) }),
         post(window.webkit.messageHandlers, { command: "app_info", args: {} }),
       ]).then((all) => { frame.remove(); done(all); });`,
    );
    expect(answers).toEqual(Array(3).fill("refused: Calls are accepted only from the application's main frame"));
    expect((await app.invoke("app_info")).ok).toBe(true);
  });

  it("loads its fonts and style tokens from its own files", async () => {
    // Each face the design uses loads (the policy allows fonts from the app's own files only).
    const faces = ["400 12px Inter", "500 12px Inter", "600 12px Inter", "700 12px Inter", "400 12px 'JetBrains Mono'", "600 12px 'JetBrains Mono'"];
    const loaded = await app.session.executeAsync<string[]>(
      `const [faces, done] = arguments;
       Promise.all(faces.map((face) => document.fonts.load(face).then(
         (found) => found.filter((f) => f.status === "loaded").map((f) => f.family.replace(/"/g, "") + " " + f.weight).join(),
         (error) => String(error))))
         .then(done);`,
      [faces],
    );
    expect(loaded).toEqual(["Inter 400", "Inter 500", "Inter 600", "Inter 700", "JetBrains Mono 400", "JetBrains Mono 600"]);
    const background = await app.session.execute<string>("return getComputedStyle(document.body).backgroundColor;");
    expect(background).toBe("rgb(14, 17, 23)");
  });

  it("applies the stored theme to the page on start", async () => {
    await app.session.execute("localStorage.setItem('vn.theme', 'light'); location.reload();");
    await app.waitForPage("document.readyState === 'complete' && document.documentElement.dataset.theme === 'light'");
    expect(await app.session.execute<string>("return getComputedStyle(document.body).backgroundColor;")).toBe(
      "rgb(245, 247, 250)",
    );
    await app.session.execute("localStorage.removeItem('vn.theme'); location.reload();");
    await app.waitForPage("document.readyState === 'complete' && document.documentElement.dataset.theme === 'dark'");
  });

  it("keeps a shared item link pending and asks the signed-out user to sign in", async () => {
    await app.waitForPage("window.location.hash === '#/sign-in'");
    expect(await launchAgain(["velorn://open/ws-1/item-1"])).toBe(0);
    const pending = await app.waitForPage<string>("sessionStorage.getItem('vn.pendingLink')");
    expect(JSON.parse(pending)).toEqual({ workspaceId: "ws-1", itemId: "item-1" });
    await app.waitForPage("window.location.hash === '#/sign-in'");
    expect(await route()).toBe("#/sign-in");
  });
});
