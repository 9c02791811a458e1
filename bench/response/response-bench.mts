// A JSON body about as large as is still shown formatted (2.5 MB, whose layout of 4.3 MB stays
// within what the formatter may write): the time from the host's answer to the formatted body on
// screen. A 50 MB body, shown raw: the longest stall of the page's thread from Send until it is
// shown. Both through the real send path: the host's engine against a loopback server, the page's
// own pipeline and view.
import { pageActions } from "../../e2e/harness/page-actions.ts";
import { openNewRequest, sendTo } from "../../e2e/harness/request-tab.ts";
import { againstTarget } from "../target.mts";
import { jsonBody, measureInWindow } from "./in-window.mts";

const TARGET_FORMATTED_MS = 1000;
const RUNS = 3;

const bodies = { "/json-formatted": jsonBody(2_500_000), "/json-50mb": jsonBody(50_000_000) };

// Page side: marks the moment the host's answer to http_send arrives, and watches the page's thread
// (a zero-delay timer chain: the longest gap between its turns is the longest stall) until the body
// editor shows `firstLines`.
const WATCH = `
const [firstLines, done] = arguments;
const channel = window.webkit.messageHandlers.velornIpc;
const post = channel.postMessage;
let answeredAt = null;
channel.postMessage = function (message) {
  const reply = post.call(channel, message);
  if (message && message.command === "http_send") reply.then(() => { answeredAt = performance.now(); });
  return reply;
};
const startedAt = performance.now();
let last = startedAt;
let worst = 0;
// Every stall over 40 ms: when it began after Send and how long it held the thread.
const stalls = [];
let watching = true;
const tick = () => {
  const now = performance.now();
  worst = Math.max(worst, now - last);
  if (now - last > 40) stalls.push([Math.round(last - startedAt), Math.round(now - last)]);
  last = now;
  if (watching) setTimeout(tick, 0);
};
setTimeout(tick, 0);
const shown = () => {
  const lines = [...document.querySelectorAll('[data-testid="response-body"] .cm-line')].slice(0, firstLines.length).map((line) => line.textContent);
  return lines.length === firstLines.length && lines.every((line, index) => line.startsWith(firstLines[index]));
};
// The earlier response's body stays until this send's loading state replaces it.
let sawLoading = false;
const check = () => {
  sawLoading ||= document.querySelector('[data-testid="response-loading"]') !== null;
  if (!sawLoading || !shown()) return requestAnimationFrame(check);
  const shownAt = performance.now();
  // Two frames later the shown body has been painted.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    watching = false;
    channel.postMessage = post;
    done({ stalls, answeredToShownMs: answeredAt === null ? null : shownAt - answeredAt, sendToShownMs: shownAt - startedAt, worstStallMs: Math.max(worst, performance.now() - last) });
  }));
};
requestAnimationFrame(check);
window.__benchSend();
`;

interface Figures {
  stalls: Array<[number, number]>;
  answeredToShownMs: number | null;
  sendToShownMs: number;
  worstStallMs: number;
}

await measureInWindow(bodies, async (app, origin) => {
  const page = pageActions(app);
  await openNewRequest(app);
  const measure = async (path: keyof typeof bodies, firstLines: string[]): Promise<Figures> => {
    await page.type("request-url", `${origin}${path}`);
    // Send is pressed from inside the watch, so the watch sees the whole send.
    await app.session.execute(`window.__benchSend = () => document.querySelector('[data-testid="request-send"]').click();`);
    const figures = await app.session.executeAsync<Figures>(WATCH, [firstLines]);
    if (process.env.DETAIL) console.log(path, JSON.stringify(figures));
    await page.shown("response-status");
    return figures;
  };
  const runs = async (path: keyof typeof bodies, firstLines: string[]) => {
    const all: Figures[] = [];
    for (let run = 0; run < RUNS; run++) all.push(await measure(path, firstLines));
    return all;
  };
  const pretty = await runs("/json-formatted", ["[", "  {", '    "id": 0,']);
  const raw = await runs("/json-50mb", ['[{"id":0,']);
  await sendTo(app, `${origin}/`);

  const best = (figures: Figures[], pick: (one: Figures) => number) => Math.min(...figures.map(pick));
  const formatted = best(pretty, (one) => one.answeredToShownMs ?? one.sendToShownMs);
  const mb = (path: keyof typeof bodies) => (bodies[path].length / 1_000_000).toFixed(1);
  console.log(`${mb("/json-formatted")} MB JSON, answer to formatted body shown: ${formatted.toFixed(0)} ms ${againstTarget(formatted, TARGET_FORMATTED_MS, "ms")}`);
  console.log(`  send to shown: ${best(pretty, (one) => one.sendToShownMs).toFixed(0)} ms; longest main-thread stall: ${best(pretty, (one) => one.worstStallMs).toFixed(0)} ms`);
  console.log(`${mb("/json-50mb")} MB JSON shown raw, longest main-thread stall: ${best(raw, (one) => one.worstStallMs).toFixed(0)} ms`);
  console.log(`  answer to shown: ${best(raw, (one) => one.answeredToShownMs ?? one.sendToShownMs).toFixed(0)} ms; send to shown: ${best(raw, (one) => one.sendToShownMs).toFixed(0)} ms`);
  return formatted <= TARGET_FORMATTED_MS;
});
