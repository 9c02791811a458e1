// What a user's keyboard and mouse do in the real window: sending and cancelling from the URL bar, a double click on Send, the tab
// shortcuts, the focus after a new tab and in dialogs, the tree from the keyboard, the variable card
// under a resting pointer, the word sign-in has for a session the server ended, and fast typing
// followed by a click, in the URL bar and in a script, fast typing in a JSON body, and what a failed
// send's banner says of its cause.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { createServer as createTlsServer, type Server as TlsServer } from "node:https";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions, restartPage } from "../harness/page-actions.ts";
import { openNewRequest } from "../harness/request-tab.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";
import { xInput } from "../harness/x-input.ts";
import { CANCEL_GRACE_MS } from "../../web/src/request-editor/cancel-grace.ts";

const server = useDevServer();
let release: () => void = () => undefined;
// Answers /slow only when the test lets it, so that a send stays under way as long as needed.
const api = new LoopbackServer((request) =>
  request.url.startsWith("/slow")
    ? new Promise((resolve) => (release = () => resolve({ status: 200, body: "late" })))
    : { status: 200, body: "ok" },
);
let workbench: SeededWorkbench | null = null;
let ids: { collectionId: string; requestId: string };

beforeAll(async () => {
  await api.start();
  workbench = await openSeededWorkbench(server);
  ids = await openNewRequest(workbench.app);
});

afterAll(async () => {
  release();
  await workbench?.close();
  await api.close();
});

const app = (): RunningApp => workbench!.app;
const inPage = <T>(body: string, args: unknown[] = []) => app().session.execute<T>(body, args);
const focusedTestId = () => inPage<string | null>("return document.activeElement?.dataset?.testid ?? null;");
const urlValue = () => inPage<string>(`return document.querySelector('[data-testid="request-url"]').value;`);
const stripTabs = () => inPage<number>(`return document.querySelectorAll('[aria-label="Open tabs"] [role="tab"]').length;`);
const toastTexts = () => inPage<string[]>(`return [...document.querySelectorAll('[data-testid="toast"]')].map((toast) => toast.textContent);`);
const activeTab = () => inPage<string | null>(`return document.querySelector('[role="tab"][aria-selected="true"]')?.dataset.testid ?? null;`);

describe("screens in the real window", () => {
  it("sends once and goes on sending when Send is double-clicked", async () => {
    const page = pageActions(app());
    await page.type("request-url", `${api.origin}/slow`);
    const before = api.seen.length;
    await xInput(app()).doubleClick("request-send");
    await waitFor("the request at the server", async () => (api.seen.length > before ? true : undefined));
    await page.shown("request-cancel");
    release();
    await waitFor("the response", async () => ((await page.text("response-status")).startsWith("200") ? true : undefined));
    expect(api.seen.length).toBe(before + 1);
    expect((await toastTexts()).some((text) => text.includes("Request cancelled"))).toBe(false);
  });

  it("sends once on a click on Send and once on Enter in the URL field", async () => {
    const page = pageActions(app());
    await page.type("request-url", `${api.origin}/orders`);
    for (const how of ["click", "Enter"] as const) {
      const before = api.seen.length;
      if (how === "click") await xInput(app()).click("request-send");
      else {
        await inPage(`document.querySelector('[data-testid="request-url"]').focus();`);
        await xInput(app()).keys("Return");
      }
      await waitFor("the request at the server", async () => (api.seen.length > before ? true : undefined));
      await waitFor("the response", async () => ((await page.text("response-status")).startsWith("200") ? true : undefined));
      await page.shown("request-send");
      expect(api.seen.length).toBe(before + 1);
    }
  });

  it("cancels a send from the URL bar, by click and by Enter, without sending it again", async () => {
    const page = pageActions(app());
    await page.type("request-url", `${api.origin}/slow`);
    for (const how of ["click", "Enter"] as const) {
      const before = api.seen.length;
      await page.click("request-send");
      await page.shown("request-cancel");
      await waitFor("the request at the server", async () => (api.seen.length > before ? true : undefined));
      // Past the time in which a click on Cancel counts as the rest of a double click on Send.
      await new Promise((resolve) => setTimeout(resolve, CANCEL_GRACE_MS));
      if (how === "click") await page.click("request-cancel");
      else {
        await inPage(`document.querySelector('[data-testid="request-cancel"]').focus();`);
        await xInput(app()).keys("Return");
      }
      await page.shown("request-send");
      await page.shown("response-empty");
      await waitFor("the word that it was cancelled", async () => ((await toastTexts()).some((text) => text.includes("Request cancelled")) ? true : undefined));
      release();
      expect(api.seen.length).toBe(before + 1);
    }
  });

  it("focuses a new tab's URL after Mod+T, goes back with Ctrl+Shift+Tab and keeps the active tab in view", async () => {
    const x = xInput(app());
    const first = await activeTab();
    await x.keys("ctrl+t");
    await waitFor("the new tab", async () => ((await activeTab()) !== first ? true : undefined));
    const second = await activeTab();
    await waitFor("the new tab's URL focused", async () => ((await focusedTestId()) === "request-url" ? true : undefined));
    await x.keys("ctrl+shift+Tab");
    await waitFor("the tab before", async () => ((await activeTab()) === first ? true : undefined));
    await x.keys("ctrl+Tab");
    await waitFor("the tab after", async () => ((await activeTab()) === second ? true : undefined));

    for (let index = 0; index < 14; index++) await x.keys("ctrl+t");
    await waitFor("sixteen tabs", async () => ((await inPage<number>(`return document.querySelectorAll('[role="tab"]').length;`)) >= 17 ? true : undefined));
    const inView = () =>
      inPage<boolean>(`const tab = document.querySelector('[role="tab"][aria-selected="true"]').getBoundingClientRect();
        const strip = document.querySelector('[role="tablist"]').getBoundingClientRect();
        return tab.left >= strip.left - 1 && tab.right <= strip.right + 1 && strip.right <= window.innerWidth;`);
    await waitFor("the newest tab in view", async () => ((await inView()) ? true : undefined));
    await x.keys("ctrl+Tab");
    await waitFor("the first tab in view after wrapping", async () => ((await inView()) ? true : undefined));
    await pageActions(app()).screenshotBothThemes("screen-behaviour-many-tabs");
  });

  it("moves through the collections tree with the keyboard", async () => {
    const x = xInput(app());
    const row = (type: string, id: string) => `tree-${type}-${id}`;
    await inPage(`document.querySelector('[data-testid="${row("collection", ids.collectionId)}"]').focus();`);
    await x.keys("Left");
    await waitFor("the collection closed", async () =>
      (await inPage<string>(`return document.querySelector('[data-testid="${row("collection", ids.collectionId)}"]').getAttribute("aria-expanded");`)) === "false" ? true : undefined,
    );
    await x.keys("Right", "Right");
    await waitFor("the request focused", async () => ((await focusedTestId()) === row("request", ids.requestId) ? true : undefined));
    await x.keys("Home");
    await waitFor("the collection focused", async () => ((await focusedTestId()) === row("collection", ids.collectionId) ? true : undefined));
    await x.keys("End", "Return");
    await waitFor("the request opened", async () => ((await activeTab()) === `tab-${ids.requestId}` ? true : undefined));
    await x.keys("shift+F10");
    await pageActions(app()).shown("menu-rename");
    await pageActions(app()).screenshotBothThemes("screen-behaviour-tree-menu");
    await x.keys("Escape");
    await waitFor("the row focused again", async () => ((await focusedTestId()) === row("request", ids.requestId) ? true : undefined));
    // One row in the tab order: Tab leaves the tree.
    await x.keys("Tab");
    await waitFor("the focus out of the tree", async () => ((await focusedTestId()) !== row("request", ids.requestId) ? true : undefined));
    expect(await inPage<boolean>(`return document.querySelector('[data-testid="collections-tree"]').contains(document.activeElement);`)).toBe(false);
  });

  it("keeps the variable card open while the pointer rests on it", async () => {
    const page = pageActions(app());
    await page.type("request-url", "{{zone}}/orders");
    const points = await inPage<{ over: { x: number; y: number } }>(
      `const span = document.querySelector('[data-testid="request-url"]').parentElement.querySelector('[data-var-name="zone"]');
       const box = span.getBoundingClientRect();
       return { over: { x: box.left + box.width / 2, y: box.top + box.height / 2 } };`,
    );
    await app().session.moveThrough([points.over]);
    await page.shown("var-hover-add");
    const card = await inPage<{ x: number; y: number }>(
      `const box = document.querySelector('[data-testid="var-hover-add"]').getBoundingClientRect(); return { x: box.left + box.width / 2, y: box.top + box.height / 2 };`,
    );
    // Onto the card and a little within it, then resting well past the card's hiding delay.
    await app().session.moveThrough([{ x: card.x, y: card.y - 6 }, card, { x: card.x + 3, y: card.y }], 60, 600);
    expect(await inPage<boolean>(`return document.querySelector('[data-testid="var-hover-add"]') !== null;`)).toBe(true);
    await page.screenshotBothThemes("screen-behaviour-hover-card");
    await page.click("var-hover-add");
    await page.shown("add-variable-dialog");
    await xInput(app()).keys("Escape");
  });

  it("focuses Create workspace's name and the unsaved-changes dialog's Save, and gives the focus back on closing", async () => {
    const page = pageActions(app());
    const x = xInput(app());
    const focused = (testId: string) => waitFor(`${testId} focused`, async () => ((await focusedTestId()) === testId ? true : undefined));
    await page.shown("header-workspace-switcher");
    await x.click("header-workspace-switcher");
    await page.shown("header-workspace-create");
    await x.click("header-workspace-create");
    await page.shown("create-workspace");
    await focused("workspace-name-input");
    await page.screenshotBothThemes("screen-behaviour-create-workspace");
    await x.keys("Escape");
    await focused("header-workspace-switcher");

    await x.keys("ctrl+t");
    await focused("request-url");
    await page.type("request-url", `${api.origin}/draft`);
    const tab = (await activeTab())!;
    await x.keys("ctrl+w");
    await page.shown("tab-unsaved-dialog");
    await focused("tab-unsaved-save");
    await page.screenshotBothThemes("screen-behaviour-unsaved-changes");
    await x.keys("Escape");
    await focused("request-url");
    // Don't save closes the tab, and with it the field that had the focus: the active tab takes it.
    await x.keys("ctrl+w");
    await page.shown("tab-unsaved-dialog");
    await x.click("tab-unsaved-discard");
    await waitFor("the tab closed", async () => ((await inPage<boolean>(`return !document.querySelector('[data-testid="${tab}"]');`)) ? true : undefined));
    await waitFor("the active tab focused", async () => {
      const [now, active] = [await focusedTestId(), await activeTab()];
      return now !== null && now === active ? true : undefined;
    });

    // Save there opens "Save request" in its place, whose name field keeps the focus: typing goes in.
    await x.keys("ctrl+t");
    await focused("request-url");
    await page.type("request-url", `${api.origin}/draft`);
    await x.keys("ctrl+w");
    await page.shown("tab-unsaved-dialog");
    await x.click("tab-unsaved-save");
    await page.shown("save-request-dialog");
    await focused("save-request-name");
    await x.type("Z");
    const nameValue = () => inPage<string>(`return document.querySelector('[data-testid="save-request-name"]').value;`);
    await waitFor("the typed name", async () => ((await nameValue()).endsWith("Z") ? true : undefined)).catch(() => undefined);
    expect(await focusedTestId()).toBe("save-request-name");
    expect((await nameValue()).endsWith("Z")).toBe(true);
    await page.screenshotBothThemes("screen-behaviour-save-request");
    await x.keys("Escape");
  });

  it.each([
    {
      fault: "an unresolved URL's fault",
      url: "{{nowhere}}/orders",
      shown: "Invalid URL\n{{nowhere}}/orders (unresolved: {{nowhere}}). Select an environment that defines it, or add it as a collection or global variable.",
      screenshot: "screen-behaviour-unresolved-url",
    },
    {
      fault: "what is wrong with an invalid URL",
      url: "http://127.0.0.1:99999/orders",
      shown: 'Invalid URL\nThe port "99999" is not a number from 0 to 65535. Check the URL and try again.',
      screenshot: "screen-behaviour-invalid-url",
    },
  ])("says $fault once under its title", async ({ url, shown, screenshot }) => {
    const page = pageActions(app());
    await xInput(app()).keys("ctrl+t");
    await page.type("request-url", url);
    await page.click("request-send");
    await page.shown("response-error");
    expect(await inPage<string>(`return document.querySelector('[data-testid="response-error"]').innerText.trim();`)).toBe(shown);
    await page.screenshotBothThemes(screenshot);
  });

  it("points a certificate error to the settings that verify certificates", async () => {
    // A server whose certificate no authority signed.
    const dir = mkdtempSync(path.join(tmpdir(), "velorn-self-signed-"));
    execFileSync("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1", "-keyout", path.join(dir, "key.pem"), "-out", path.join(dir, "cert.pem")], { stdio: "ignore" });
    const selfSigned: TlsServer = createTlsServer({ key: readFileSync(path.join(dir, "key.pem")), cert: readFileSync(path.join(dir, "cert.pem")) }, (_request, response) => response.end("ok"));
    await new Promise<void>((resolve) => selfSigned.listen(0, "127.0.0.1", resolve));
    try {
      const page = pageActions(app());
      await xInput(app()).keys("ctrl+t");
      await page.type("request-url", `https://127.0.0.1:${(selfSigned.address() as { port: number }).port}/`);
      await page.click("request-send");
      await page.shown("response-error");
      const shown = await inPage<string>(`return document.querySelector('[data-testid="response-error"]').innerText.trim();`);
      expect(shown.startsWith("SSL/TLS error\n")).toBe(true);
      expect(shown).toMatch(/certificate/i);
      expect(shown.endsWith('If you trust this server, turn off "Enable SSL certificate verification" in the request\'s Settings tab, or "SSL certificate verification" in Settings › Requests.')).toBe(true);
      await page.screenshotBothThemes("screen-behaviour-certificate-error");
    } finally {
      await new Promise((resolve) => selfSigned.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("keeps every fast keystroke in the URL of a saved request among many tabs when the user clicks elsewhere right after", async () => {
    const typed = "{{baseUrl}}/echo/form1";
    const x = xInput(app());
    await x.keys("Escape");
    await waitFor("the dialog closed", async () => ((await inPage<boolean>(`return document.querySelector('[role="dialog"]') === null;`)) ? true : undefined));
    // Near the end of this file: it leaves nine more tabs open.
    const before = await stripTabs();
    for (let index = 0; index < 9; index++) await x.keys("ctrl+t");
    await waitFor("nine more tabs", async () => ((await stripTabs()) === before + 9 ? true : undefined));
    await x.click(`tree-request-${ids.requestId}`);
    await waitFor("the saved request", async () => ((await activeTab()) === `tab-${ids.requestId}` ? true : undefined));
    // Emptied first: the flow before left its own text there.
    await pageActions(app()).type("request-url", "");
    await x.click("request-url");
    await waitFor("the URL field focused", async () => ((await focusedTestId()) === "request-url" ? true : undefined));
    await x.type(typed, 10);
    await x.click("request-tab-body");
    await pageActions(app()).shown("body-panel");
    // What is missing by now went elsewhere: the assertion then shows what arrived.
    await waitFor("the typed URL", async () => ((await urlValue()).length >= typed.length ? true : undefined)).catch(() => undefined);
    expect(await urlValue()).toBe(typed);
    await pageActions(app()).screenshotBothThemes("screen-behaviour-fast-typing");
  });

  it("keeps every fast key typed into a JSON body, and Beautify formats the text as typed", async () => {
    const typed = '{"id":7,"tags":["a","b"],"note":"{{zone}}"}';
    const page = pageActions(app());
    const x = xInput(app());
    const bodyText = () => inPage<string>(`return document.querySelector('[data-testid="body-raw-editor"] .cm-content')?.textContent ?? "(no editor)";`);
    await page.click("request-tab-body");
    await page.click("body-mode-raw");
    await x.click("body-raw-editor");
    await waitFor("the body focused", async () => ((await inPage<boolean>(`return document.activeElement?.classList.contains("cm-content") === true;`)) ? true : undefined));
    await x.type(typed, 10);
    // What is missing by now went elsewhere: the assertion then shows what arrived.
    await waitFor("the typed body", async () => ((await bodyText()).length >= typed.length ? true : undefined)).catch(() => undefined);
    expect(await bodyText()).toBe(typed);
    await x.click("body-beautify");
    const lines = () => inPage<string[]>(`return [...document.querySelectorAll('[data-testid="body-raw-editor"] .cm-line')].map((line) => line.textContent);`);
    await waitFor("the formatted body", async () => ((await lines()).length > 1 ? true : undefined));
    expect(await lines()).toEqual(JSON.stringify(JSON.parse(typed), null, 2).split("\n"));
    await page.screenshotBothThemes("screen-behaviour-body-typing");
  });

  it("keeps every key typed into a script in its phase when the user switches phase right after", async () => {
    const typed = "x = 1; // tail-ABCDEFGHIJ";
    const page = pageActions(app());
    const x = xInput(app());
    const scriptOf = (phase: string) => inPage<string>(`return document.querySelector('[data-testid="scripts-editor-' + arguments[0] + '"] .cm-content')?.textContent ?? "(no editor)";`, [phase]);
    await page.click("request-tab-scripts");
    await page.click("scripts-pre");
    await x.click("scripts-editor-pre");
    await waitFor("the script focused", async () => ((await inPage<boolean>(`return document.activeElement?.classList.contains("cm-content") === true;`)) ? true : undefined));
    await x.type(typed, 30);
    await x.click("scripts-post");
    await waitFor("the post-response phase", async () =>
      (await inPage<boolean>(`return document.querySelector('[data-testid="scripts-post"]').getAttribute("aria-selected") === "true";`)) ? true : undefined,
    );
    // What is missing by now went elsewhere: the assertion then shows what arrived.
    await waitFor("the typed script", async () => ((await scriptOf("pre")).length >= typed.length ? true : undefined)).catch(() => undefined);
    expect(await scriptOf("pre")).toBe(typed);
    expect(await scriptOf("post")).toBe("");
    await x.click("scripts-pre");
    await page.shown("scripts-editor-pre");
    expect(await scriptOf("pre")).toBe(typed);
    await page.screenshotBothThemes("screen-behaviour-script-phases");
  });

  // Last: it ends the session.
  it("says on the sign-in screen why a session the server ended is gone", async () => {
    const page = pageActions(app());
    // Another device of the user's signs every other session out; the app learns it when it starts again.
    await workbench!.account.api.me.sessions.revokeOthers();
    await restartPage(app());
    await page.route("#/sign-in");
    expect(await page.text("signin-session-ended")).toBe("Your session has ended. Please sign in again.");
    await page.screenshotBothThemes("screen-behaviour-session-ended");
  });
});
