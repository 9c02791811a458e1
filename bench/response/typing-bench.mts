// A key typed into the URL bar while a 50 MB response comes in: how long from the key's press until
// the page sees it, beside the same key with nothing being sent (the floor), in the real window. The
// keys go through the window as a keyboard's do, so a host busy on its main thread holds them too.
import type { RunningApp } from "../../e2e/harness/app.ts";
import { pageActions } from "../../e2e/harness/page-actions.ts";
import { openNewRequest } from "../../e2e/harness/request-tab.ts";
import { againstTarget } from "../target.mts";
import { jsonBody, measureInWindow } from "./in-window.mts";

const BODY_BYTES = 50_000_000;
const TARGET_WAIT_MS = 50;
const ROUNDS = 3;
const FLOOR_KEYS = 20;


// The page notes when each key reaches it, on the clock this process reads too.
const LISTEN = `window.__keysSeen = []; document.addEventListener("keydown", () => window.__keysSeen.push(Date.now()), true);`;

/**
 * Presses keys one after another until `done` says so (asked after every few keys), and answers how
 * long each took from its press until the page saw it.
 */
async function keyWaits(app: RunningApp, done: () => Promise<boolean>, atLeast: number): Promise<number[]> {
  const seen = await app.session.execute<number>("return window.__keysSeen.length;");
  const pressed: number[] = [];
  while (pressed.length < atLeast || !(pressed.length % 4 === 0 && (await done()))) {
    pressed.push(Date.now());
    await app.session.pressKeys(["x"]);
  }
  const reached = await app.waitForPage<number[]>(`window.__keysSeen.length >= ${seen + pressed.length} && window.__keysSeen.slice(${seen})`);
  return pressed.map((at, index) => reached[index]! - at);
}

await measureInWindow({ "/large": jsonBody(BODY_BYTES) }, async (app, origin) => {
  const page = pageActions(app);
  await openNewRequest(app);
  await page.type("request-url", `${origin}/large?`);
  await app.session.execute(`document.querySelector('[data-testid="request-url"]').focus(); ${LISTEN}`);
  const floorWaits = await keyWaits(app, async () => true, FLOOR_KEYS);
  const floor = [...floorWaits].sort((a, b) => a - b)[Math.floor(floorWaits.length / 2)]!;

  let worst = 0;
  // Shown once this round's send was seen loading: the last round's response stays on screen until then.
  const shown = () =>
    app.session.execute<boolean>(
      `return window.__sawLoading && document.querySelector('[data-testid="response-status"]') !== null && document.querySelector('[data-testid="response-loading"]') === null;`,
    );
  const SEND = `
    window.__sawLoading = false;
    const watch = new MutationObserver(() => {
      if (document.querySelector('[data-testid="response-loading"]')) {
        window.__sawLoading = true;
        watch.disconnect();
      }
    });
    watch.observe(document.body, { childList: true, subtree: true });
    document.querySelector('[data-testid="request-send"]').click();
    document.querySelector('[data-testid="request-url"]').focus();`;
  for (let round = 0; round < ROUNDS; round++) {
    await app.session.execute(SEND);
    // Keys for as long as the response is on its way and being shown, and a few after.
    const waits = [...(await keyWaits(app, shown, 4)), ...(await keyWaits(app, async () => true, 4))];
    const roundWorst = Math.max(...waits);
    worst = Math.max(worst, roundWorst);
    console.log(`round ${round + 1}: ${waits.length} keys during the send, the longest waited ${roundWorst} ms`);
  }
  console.log(
    `a key typed during a ${(BODY_BYTES / 1e6).toFixed(0)} MB send waited at most ${worst} ms; with no send ${floor} ms (floor, the median of ${FLOOR_KEYS}); ` +
      `${worst - floor} ms more ${againstTarget(worst - floor, TARGET_WAIT_MS, "ms")}`,
  );
  return worst - floor <= TARGET_WAIT_MS;
});
