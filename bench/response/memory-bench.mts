// The web process's memory around a 50 MB response: before the send (the floor), once it is shown,
// and after its tab is closed, in the real application window. A closed tab's response must leave
// memory: its request reopened shows no response.
import { pageActions } from "../../e2e/harness/page-actions.ts";
import { residentMb, settledMb, webProcesses } from "../../e2e/harness/web-process-memory.ts";
import { openNewRequest, sendTo } from "../../e2e/harness/request-tab.ts";
import { againstTarget } from "../target.mts";
import { jsonBody, measureInWindow } from "./in-window.mts";

const BODY_BYTES = 50_000_000;
const TARGET_HELD_MB = 30;
/** How long the engine is given to hand freed memory back before the figure is taken. */
const SETTLE_MS = 20_000;
/**
 * How often the web process collects its garbage meanwhile: left to itself, an idle page may keep
 * what it let go of for the whole measure, which could then not tell garbage from what is held.
 */
const COLLECT_EVERY_MS = 500;
const ROUNDS = 3;

await measureInWindow({ "/large": jsonBody(BODY_BYTES) }, async (app, origin) => {
  const page = pageActions(app);
  const pids = webProcesses(app.hostPid()!);
  if (pids.length === 0) throw new Error("no web process found under the host");
  let worstHeld = 0;
  const { requestId } = await openNewRequest(app);
  for (let round = 0; round < ROUNDS; round++) {
    const before = await settledMb(pids, SETTLE_MS);
    await sendTo(app, `${origin}/large`);
    await page.shown("response-status");
    const shown = residentMb(pids);
    // The typed URL is an unsaved edit: closing asks, and Discard closes.
    await page.click(`tab-close-${requestId}`);
    await page.click("tab-unsaved-discard");
    await app.waitForPage(`document.querySelector('[data-testid="tab-${requestId}"]') === null`);
    const after = await settledMb(pids, SETTLE_MS);
    // Reopened, the request shows that nothing was sent from it in this tab.
    await page.click(`tree-request-${requestId}`);
    await page.shown("response-empty");
    const held = after - before;
    worstHeld = Math.max(worstHeld, held);
    console.log(
      `round ${round + 1}: web process ${before.toFixed(0)} MB before the send (floor), ${shown.toFixed(0)} MB with it shown, ` +
        `${after.toFixed(0)} MB after its tab closed: ${held.toFixed(0)} MB held`,
    );
  }
  console.log(`${(BODY_BYTES / 1e6).toFixed(0)} MB response, memory held after its tab closed: ${worstHeld.toFixed(0)} MB ${againstTarget(worstHeld, TARGET_HELD_MB, "MB")}`);
  return worstHeld <= TARGET_HELD_MB;
}, { env: { VELORN_AUTOMATION_COLLECT_EVERY_MS: String(COLLECT_EVERY_MS) } });
