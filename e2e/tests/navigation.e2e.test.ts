import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchApp, sleep, type RunningApp } from "../harness/app.ts";
import { restartPage } from "../harness/page-actions.ts";
import { forgetStoredSessions } from "../harness/seeded-workbench.ts";

let app: RunningApp;
let home: string;

beforeAll(async () => {
  app = await launchApp();
  // A session an earlier flow left in the session's keyring would be resumed instead of signing in.
  await forgetStoredSessions(app);
  await restartPage(app);
  await app.waitForPage("window.location.hash === '#/sign-in'");
  home = await app.session.url();
});

afterAll(async () => {
  await app?.close();
});

// Marks the document, tries to leave it, and answers whether the marked document is still there.
async function staysAfter(attempt: string): Promise<{ url: string; sameDocument: boolean }> {
  await app.session.execute("window.__stayMark = 'here';");
  await app.session.execute(attempt);
  // A navigation WebKit went ahead with would have replaced the document well within this time.
  await sleep(700);
  const url = await app.session.url();
  const sameDocument = await app.session.execute<boolean>("return window.__stayMark === 'here';");
  return { url, sameDocument };
}

describe("the main window's navigation", () => {
  const attempts: [string, string][] = [
    [
      "a link without a target",
      `const a = document.createElement("a");
       a.href = "https://example.com/elsewhere";
       a.textContent = "away";
       document.body.appendChild(a);
       a.click();
       a.remove();`,
    ],
    ["a change of location to another origin", `window.location.href = "http://127.0.0.1:9/";`],
    // A file dropped on the window asks for exactly this navigation.
    ["a navigation to a dropped file", `window.location.assign("file:///etc/hostname");`],
    ["a navigation to a blank page", `window.location.replace("about:blank");`],
    // The address of a frame's srcdoc document, which sub-frames may load.
    ["a navigation to about:srcdoc", `window.location.replace("about:srcdoc");`],
    ["a link to about:srcdoc", `const s = document.createElement("a"); s.href = "about:srcdoc"; document.body.appendChild(s); s.click(); s.remove();`],
    // The address where the host serves a response's HTML preview to the preview's frame.
    ["a navigation to the preview address", `window.location.assign(window.location.origin + "/preview");`],
    ["a form sent to another origin", `const f = document.createElement("form");
       f.action = "https://example.com/post"; f.method = "post";
       document.body.appendChild(f); f.submit(); f.remove();`],
  ];
  for (const [what, attempt] of attempts) {
    it(`stays on the app's own page after ${what}`, async () => {
      expect(await staysAfter(attempt)).toEqual({ url: home, sameDocument: true });
    });
  }

  it("opens no window of its own", async () => {
    const opened = await app.session.execute<boolean>(`return window.open(window.location.href, "_blank") !== null;`);
    expect(opened).toBe(false);
    // Outside the opener's scope, so no browser is started either.
    expect(await staysAfter(`window.open("http://example.com/", "other");`)).toEqual({ url: home, sameDocument: true });
  });

  it("still follows its own routes", async () => {
    await app.session.execute("window.location.hash = '#/sign-up';");
    await app.waitForPage("window.location.hash === '#/sign-up'");
    expect(await app.session.execute<boolean>("return window.__stayMark === 'here';")).toBe(true);
    await app.session.execute("window.location.hash = '#/sign-in';");
    await app.waitForPage("window.location.hash === '#/sign-in'");
    await app.screenshot("navigation-stays-home");
  });
});
