// The response view in the real window: a request sent through the host's engine to a loopback
// server, its status, timings, cookies, headers and body, cancelling a slow send, saving the body
// through the save dialog's automation seam and keeping the response as an example.
import { readFileSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackServer, type Reply } from "../../web/src/test/loopback-http.ts";
import { waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openNewRequest, sendTo, treeRows } from "../harness/request-tab.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";
import { xInput } from "../harness/x-input.ts";

const server = useDevServer();
const target = new LoopbackServer();
const ITEM = '{"id":7,"name":"Desk lamp","tags":["home","light"],"price":{"amount":19.5,"currency":"EUR"}}';
// The slow answer is held until a test lets it go, so a cancel is told apart from a late answer
// however slow the machine is.
let releaseSlow = () => {};
let slowAnswered = false;
// Above the size the view formats: a listing of about 6 MB.
const LARGE = `[${Array.from({ length: 60_000 }, (_, id) => JSON.stringify({ id, name: `item ${id}`, note: "x".repeat(60) })).join(",")}]`;

// A hostile page: were its script to run, it would mark its own document before the heading is
// parsed, take over the window's title, post to the host's bridge and call home.
const previewPage = (home: string, app: string) => `<!doctype html><html><head><title>Preview page</title>
<style>h1 { color: #0b6e4f; font-family: sans-serif; }</style></head><body>
<script>
  document.body.insertAdjacentHTML("beforeend", '<p id="script-ran">a script ran</p>');
  try { top.document.title = "taken over"; } catch {}
  try { window.webkit.messageHandlers.velornIpc.postMessage({ command: "app_info", args: {} }).then(() => fetch("${home}/beacon?bridge")); } catch {}
  fetch("${home}/beacon?script").catch(() => {});
</script>
<h1>Hello from the preview</h1>
<p>Rendered from the response, with <a id="leave" href="${app}/index.html#/taken" target="_top">a link that would reload the window</a>.</p>
<img src="${home}/beacon?image" alt="">
</body></html>`;

// 13,000 nested arrays: 26 KB whose layout would run to 338 million characters.
const NESTED = "[".repeat(13_000) + "]".repeat(13_000);

target.route = async (request): Promise<Reply> => {
  const { pathname } = new URL(request.url, "http://loopback");
  if (pathname === "/large") return { status: 200, headers: { "content-type": "application/json" }, body: LARGE };
  if (pathname === "/page") return { status: 200, headers: { "content-type": "text/html; charset=utf-8" }, body: previewPage(target.origin, appOrigin) };
  if (pathname === "/nested") return { status: 200, headers: { "content-type": "application/json" }, body: NESTED };
  if (pathname === "/slow") {
    await new Promise<void>((resolve) => (releaseSlow = resolve));
    slowAnswered = true;
    return { status: 200, body: "late" };
  }
  return {
    status: 201,
    headers: {
      "content-type": "application/json; charset=utf-8",
      "set-cookie": ["sid=abc123; Path=/; HttpOnly; SameSite=Lax", "theme=dark; Max-Age=3600; Secure"],
      "x-request-id": "r-42",
    },
    body: ITEM,
  };
};

let workbench: SeededWorkbench;
let app: RunningApp;
let page: ReturnType<typeof pageActions>;
let requestId = "";
let appOrigin = "";

const inPage = <T>(body: string, args: unknown[] = []) => app.session.execute<T>(body, args);
/** The lines the body editor draws, joined. */
const bodyText = () => inPage<string>(`return [...document.querySelectorAll('[data-testid="response-body"] .cm-line')].map((line) => line.textContent).join("\\n");`);
const rowsOf = (testId: string) =>
  inPage<string[][]>(`return [...document.querySelectorAll('[data-testid="' + arguments[0] + '"] tbody tr')].map((row) => [...row.children].map((cell) => cell.textContent));`, [testId]);
const toastTexts = () => inPage<string[]>(`return [...document.querySelectorAll('[data-testid="toast"]')].map((toast) => toast.dataset.tone + ": " + toast.textContent);`);
const send = (url: string) => sendTo(app, url);

beforeAll(async () => {
  await target.start();
  workbench = await openSeededWorkbench(server);
  app = workbench.app;
  page = pageActions(app);
  ({ requestId } = await openNewRequest(app));
  appOrigin = (await app.session.url()).split("/").slice(0, 3).join("/");
});

afterAll(async () => {
  releaseSlow();
  await workbench?.close();
  await target.close();
});

describe("the response view in the real app", () => {
  it("shows the status, timings, size, cookies, headers and the body pretty and raw", async () => {
    expect(await page.text("response-empty")).toContain("Enter the URL and click Send to get a response");
    await send(`${target.origin}/items`);
    expect(await page.text("response-status")).toBe("201 Created");
    expect(await page.text("response-time")).toMatch(/^\d+ ms$/);
    expect(await page.text("response-size")).toMatch(/^\d+ B$/);

    await waitFor("the pretty body", async () => ((await bodyText()).startsWith('{\n  "id": 7,') ? true : undefined));
    expect(await bodyText()).toBe(JSON.stringify(JSON.parse(ITEM), null, 2));
    await inPage(`document.querySelector('[data-testid="response-time"]').focus();`);
    const timing = await page.text("response-timing");
    expect(timing).toMatch(/^Time to first byte\d+ msDownload\d+ msTotal\d+ ms$/);
    await page.screenshotBothThemes("response-view-json");

    await page.click("response-body-mode");
    await page.click("response-mode-raw");
    await waitFor("the raw body", async () => ((await bodyText()) === ITEM ? true : undefined));

    await page.click("response-tab-cookies");
    expect(await page.text("response-tab-cookies")).toBe("Cookies(2)");
    expect(await rowsOf("response-cookies")).toEqual([
      ["sid", "abc123", "", "/", "", "true", "false", "Lax"],
      ["theme", "dark", "", "", "Max-Age=3600", "false", "true", ""],
    ]);
    await page.screenshotBothThemes("response-view-cookies");

    await page.click("response-tab-headers");
    const headers = await rowsOf("response-headers");
    expect(headers).toContainEqual(["content-type", "application/json; charset=utf-8"]);
    expect(headers.filter(([name]) => name === "set-cookie")).toHaveLength(2);
    expect(headers).toContainEqual(["x-request-id", "r-42"]);
    await page.click("response-tab-body");
  });

  it("takes the focus in the body on a click, where Ctrl+F opens its Find bar as its tooltip says", async () => {
    await send(`${target.origin}/items`);
    await waitFor("the body", async () => ((await bodyText()).includes('"id": 7') ? true : undefined));
    const x = xInput(app);
    await x.click("response-body");
    await waitFor("the body focused", async () =>
      (await inPage<boolean>(`return document.activeElement?.closest('[data-testid="response-body"]') !== null;`)) ? true : undefined,
    );
    await x.keys("ctrl+f");
    await waitFor("the Find bar", async () => ((await inPage<boolean>(`return document.querySelector('[data-testid="response-body"] .cm-search') !== null;`)) ? true : undefined));
    await page.screenshotBothThemes("response-view-find-by-key");
    await x.keys("Escape");
  });

  it("shows a body above 5 MB raw with a warning, even when Pretty is chosen, as often as it is sent", async () => {
    for (let send = 0; send < 3; send++) {
      await sendTo(app, `${target.origin}/large`);
      await waitFor("the large body", async () => ((await bodyText()).startsWith('[{"id":0,"name":"item 0"') ? true : undefined), 30_000);
      expect(await page.text("response-size")).toMatch(/^5\.\d MB$/);
      expect(await page.text("response-body-mode")).toBe("Raw");
    }
    expect(await inPage<string>("return document.querySelector('.vn-response__body .vn-banner').textContent;")).toBe("Large response — syntax highlighting disabled");
    await page.click("response-body-mode");
    await page.click("response-mode-pretty");
    expect(await page.text("response-body-mode")).toBe("Raw");
    expect((await bodyText()).startsWith('[{"id":0,')).toBe(true);
    await page.screenshotBothThemes("response-view-large");
  });

  it("takes a large answer from where the host kept it, through the app's own scheme, a megabyte at a time and only once", async () => {
    // The raw reply of the send, as the page's channel hands it to the bridge, and the size of its
    // first piece, read before the bridge reads the answer.
    await app.session.execute(`
      const channel = window.webkit.messageHandlers.velornIpc;
      const post = channel.postMessage;
      window.__rawReplies = [];
      window.__restorePost = () => (channel.postMessage = post);
      channel.postMessage = function (message) {
        const reply = post.call(channel, message);
        if (!message || message.command !== "http_send") return reply;
        return reply.then(async (raw) => {
          window.__rawReplies.push(raw);
          window.__firstPiece = await fetch(raw.replyAt + "/0").then((response) => (response.ok ? response.arrayBuffer().then((bytes) => bytes.byteLength) : response.status), String);
          return raw;
        });
      };`);
    await sendTo(app, `${target.origin}/large`);
    await waitFor("the large body", async () => ((await bodyText()).startsWith('[{"id":0,"name":"item 0"') ? true : undefined), 30_000);
    const { replyAt, pieces, firstPiece } = await inPage<{ replyAt: string; pieces: number; firstPiece: unknown }>(
      "window.__restorePost(); return { ...window.__rawReplies[0], firstPiece: window.__firstPiece };",
    );
    expect(replyAt).toMatch(/^\/__reply\/[0-9a-f]{64}$/);
    // About 8 MB of base64 in the answer's JSON.
    expect(pieces).toBeGreaterThanOrEqual(8);
    expect(firstPiece).toBe(1 << 20);
    for (const piece of [0, pieces - 1, pieces]) {
      const again = await app.session.executeAsync<string>(
        "const [at, done] = arguments; fetch(at).then((response) => done(`status ${response.status}`), (error) => done(`refused: ${error}`));",
        [`${replyAt}/${piece}`],
      );
      expect(again).toMatch(/^refused|^status [45]/);
    }
  });

  it("reads and parses a large answer off the page's thread", async () => {
    // Every read of a kept answer, and every parse of a megabyte or more, on the page's own thread.
    await app.session.execute(`
      window.__readsHere = [];
      const parse = JSON.parse;
      const restore = [[JSON, "parse", parse]];
      JSON.parse = function (text, ...rest) {
        if (typeof text === "string" && text.length >= 1 << 20) window.__readsHere.push("JSON.parse");
        return parse.call(this, text, ...rest);
      };
      for (const name of ["json", "text", "arrayBuffer", "blob"]) {
        const read = Response.prototype[name];
        restore.push([Response.prototype, name, read]);
        Response.prototype[name] = function (...args) {
          if (this.url.includes("/__reply/")) window.__readsHere.push(name);
          return read.apply(this, args);
        };
      }
      window.__restoreReads = () => restore.forEach(([owner, name, original]) => (owner[name] = original));`);
    try {
      await sendTo(app, `${target.origin}/large`);
      await waitFor("the large body", async () => ((await bodyText()).startsWith('[{"id":0,"name":"item 0"') ? true : undefined), 30_000);
      expect(await page.text("response-size")).toMatch(/^5\.\d MB$/);
      expect(await inPage<string[]>("return window.__readsHere;")).toEqual([]);
    } finally {
      await inPage("window.__restoreReads();");
    }
  });

  it("ends the workers that read and prepared a large answer once it is shown", async () => {
    // The workers given this answer to read (its kept address) or to prepare (its body), and those ended.
    await app.session.execute(`
      window.__largeWorkers = new Set();
      window.__endedWorkers = new Set();
      const { postMessage, terminate } = Worker.prototype;
      Worker.prototype.postMessage = function (message, ...rest) {
        const large = message && (String(message.at).includes("/__reply/") || "piece" in message || (message.input && message.input.bodySize > 5242880));
        if (large) window.__largeWorkers.add(this);
        return postMessage.call(this, message, ...rest);
      };
      Worker.prototype.terminate = function () {
        window.__endedWorkers.add(this);
        return terminate.call(this);
      };
      window.__restoreWorkers = () => Object.assign(Worker.prototype, { postMessage, terminate });`);
    try {
      await sendTo(app, `${target.origin}/large`);
      await waitFor("the large body", async () => ((await bodyText()).startsWith('[{"id":0,"name":"item 0"') ? true : undefined), 30_000);
      const workers = await inPage<{ given: number; ended: number }>(
        "return { given: window.__largeWorkers.size, ended: [...window.__largeWorkers].filter((worker) => window.__endedWorkers.has(worker)).length };",
      );
      expect(workers).toEqual({ given: 2, ended: 2 });
    } finally {
      await inPage("window.__restoreWorkers();");
    }
  });

  it("shows a small body nested too deeply to format as received, with the reason", async () => {
    await send(`${target.origin}/nested`);
    await waitFor("the note", async () =>
      (await inPage<string | null>(`return document.querySelector('[data-testid="response-body-unformatted"]')?.textContent ?? null;`)) ?? undefined,
    );
    expect(await page.text("response-body-unformatted")).toBe("Shown as received: this body is too large or too deeply nested to format.");
    // As received: one line of brackets, where a layout would start a new line after the first.
    expect((await bodyText()).startsWith("[[[[[[[[[[")).toBe(true);
    await page.screenshotBothThemes("response-view-unformatted");
  });

  it("cancels a slow request and goes back to the empty state", async () => {
    await send(`${target.origin}/slow`);
    await page.shown("response-loading");
    expect(await page.text("response-loading")).toContain("Sending request…");
    await page.screenshotBothThemes("response-view-loading");
    await page.click("response-cancel");
    await page.shown("response-empty");
    expect(slowAnswered).toBe(false);
    expect(target.seen.some((request) => request.url === "/slow")).toBe(true);
    releaseSlow();
  });

  it("gives the next send's answer to the same body editor, showing only that a send is in flight meanwhile", async () => {
    await send(`${target.origin}/items`);
    await waitFor("the body", async () => ((await bodyText()).includes('"id": 7') ? true : undefined));
    await inPage(`window.firstBodyEditor = document.querySelector('[data-testid="response-body"] .cm-editor');`);
    await send(`${target.origin}/slow`);
    await page.shown("response-loading");
    await page.screenshotBothThemes("response-view-loading-again");
    // Nothing of the earlier answer is left to pass for this send's: only its editor, empty and out of sight.
    expect(
      await inPage<unknown[]>(
        `const editor = window.firstBodyEditor;
         return [document.querySelector('[data-testid="response-body"], [data-testid="response-status"]'), editor.isConnected, editor.checkVisibility(), editor.querySelector(".cm-content").textContent];`,
      ),
    ).toEqual([null, true, false, ""]);
    releaseSlow();
    await waitFor("the slow answer", async () => ((await bodyText()) === "late" ? true : undefined));
    expect(await page.text("response-status")).toBe("200 OK");
    expect(await inPage<boolean>(`return document.querySelector('[data-testid="response-body"] .cm-editor') === window.firstBodyEditor;`)).toBe(true);
  });

  it("saves the body to a file with the name the response suggests", async () => {
    await send(`${target.origin}/items`);
    await page.shown("response-status");
    await page.click("response-save");
    await waitFor("the saved toast", async () => ((await toastTexts()).includes("success: Response saved") ? true : undefined));
    expect(readFileSync(path.join(workbench.profile.saves, "response.json"), "utf8")).toBe(ITEM);
  });

  it("keeps the response as an example under its request and opens it", async () => {
    await page.click("response-save-example");
    await waitFor("the example toast", async () => ((await toastTexts()).includes("success: Example saved") ? true : undefined));
    const shownExample = async () => {
      const examples = await treeRows(app, "example");
      if (examples.length > 0) return examples;
      await page.click(`tree-toggle-${requestId}`).catch(() => undefined);
      return undefined;
    };
    const [exampleId] = await waitFor("the example in the sidebar", shownExample);
    expect(await page.text(`tree-example-${exampleId}`)).toContain("New Request – 201");
    await page.screenshotBothThemes("response-view-example");
  });

  it("previews an HTML body in its frame, where none of its scripts runs and nothing is fetched", async () => {
    const title = await app.session.title();
    await page.click(`tree-request-${requestId}`);
    await send(`${target.origin}/page`);
    await waitFor("the HTML body", async () => ((await bodyText()).includes("Hello from the preview") ? true : undefined));
    await page.click("response-body-mode");
    await page.click("response-mode-preview");
    await page.shown("response-preview-html");
    await inPage("window.__stayMark = 'here';");
    await app.session.switchToFrame(await app.session.findElement('[data-testid="response-preview-html"]'));
    try {
      const [heading] = await waitFor("the preview's heading", async () => {
        const found = await app.session.findElements("h1");
        return found.length > 0 ? found : undefined;
      });
      expect(await app.session.text(heading!)).toBe("Hello from the preview");
      // The script comes before the heading: had it run, its mark would be there by now.
      expect(await app.session.findElements("#script-ran")).toEqual([]);
      await app.session.click(await app.session.findElement("#leave"));
    } finally {
      await app.session.switchToFrame(null);
    }
    await waitFor("the refused navigation", async () => (/sandboxed.*allow-top-navigation/.test(app.output()) ? true : undefined));
    expect(await inPage<string | null>("return window.__stayMark ?? null;")).toBe("here");
    expect(await app.session.title()).toBe(title);
    await page.screenshotBothThemes("response-view-html-preview");
    expect(target.seen.filter((request) => request.url.startsWith("/beacon"))).toEqual([]);
  });
});
