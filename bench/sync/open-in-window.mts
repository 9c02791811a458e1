// Opening a large workspace after a restart in the real application window: the page's sync engine
// over the host's own local database, after a first pull stored the workspace there and the app was
// started again. The opening is timed beside the floor, the local store's own read of the same rows
// in the page, in paired rounds; with the longest the page's thread was held during each, which is
// how long a key typed meanwhile waits. Sizes as arguments (default 10,000).
import path from "node:path";
import { base64Codec } from "../../shared/src/index.ts";
import { launchApp, type RunningApp } from "../../e2e/harness/app.ts";
import { startDevServer } from "../../e2e/harness/devserver.ts";
import { bundleForPage, runInPage } from "../../e2e/harness/page-bundle.ts";
import { seedAccount } from "../../e2e/harness/seeded-workbench.ts";
import type { SyncPageConfig, TimedOpen } from "../../e2e/harness/sync-page.ts";
import { againstTarget } from "../target.mts";
import { seedLargeWorkspace } from "./seeded-large-workspace.mts";

const SIZES = process.argv.slice(2).map(Number).filter((size) => size > 0);
const ROUNDS = 3;
const TARGET_RATIO = 2;
const HOLD_TARGET_MS = 50;

/** Runs `body` in the page with `sync` (the page's harness) and `input`; answers its value or throws the page's error. */
async function inPage<T>(app: RunningApp, input: unknown, body: string): Promise<T> {
  const answer = await app.session.executeAsync<{ ok: true; value: T } | { ok: false; error: string }>(
    `const [input, done] = arguments;
     (async () => { const sync = window.e2eSync; ${body} })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    [input],
  );
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
}

const pageModule = await bundleForPage(path.resolve(import.meta.dirname, "../../e2e/harness/sync-page.ts"));
const server = await startDevServer();
let met = true;
try {
  for (const size of SIZES.length > 0 ? SIZES : [10_000]) {
    const account = await seedAccount(server);
    await seedLargeWorkspace(account, size);
    const config: SyncPageConfig = {
      origin: server.origin,
      email: account.identity.email,
      password: account.identity.password,
      userId: account.userId,
      workspaceId: account.workspaceId,
      workspaceKey: base64Codec.encode(account.keyRing.get(account.workspaceId, 1)!),
    };
    // The first pull stores the workspace on the device; the app then starts again and opens it.
    let app = await launchApp();
    try {
      await runInPage(app, pageModule);
      await inPage(app, config, "await sync.start(input); await sync.engine().settled();");
    } finally {
      await app.close();
    }
    app = await launchApp();
    try {
      await runInPage(app, pageModule);
      await inPage(app, config, "await sync.start(input); await sync.engine().settled();");
      const rounds: TimedOpen[] = [];
      for (let round = 0; round < ROUNDS; round++) rounds.push(await inPage<TimedOpen>(app, null, "return sync.timedOpen();"));
      if (rounds.some((each) => each.items !== size)) throw new Error(`opened ${rounds.map((each) => each.items).join(", ")} of ${size} items`);
      const floor = Math.min(...rounds.map((each) => each.readMs));
      const opened = Math.min(...rounds.map((each) => each.openMs));
      const hold = Math.min(...rounds.map((each) => each.openHoldMs));
      const ratio = opened / floor;
      met &&= ratio <= TARGET_RATIO && hold <= HOLD_TARGET_MS;
      console.log(
        `in the window, open ${size} stored items: ${opened.toFixed(0)} ms beside the store's read of them ${floor.toFixed(0)} ms (floor): ` +
          `${ratio.toFixed(2)}x ${againstTarget(ratio, TARGET_RATIO, "x")}; page thread held at most ${hold.toFixed(0)} ms at a stretch ` +
          `${againstTarget(hold, HOLD_TARGET_MS, "ms")} (the read alone: ${Math.min(...rounds.map((each) => each.readHoldMs)).toFixed(0)} ms)`,
      );
    } finally {
      await app.close();
    }
  }
} finally {
  await server.stop();
}
if (!met) process.exit(1);
