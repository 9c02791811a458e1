// Sequential sends through the page's whole pipeline in the real window: Send pressed, the response's
// body on screen, the next Send. Beside them, in paired rounds, the floors: the engine's own part of
// each send (its `totalMs`), the same number of requests sent by the curl tool on connections of
// their own, the send's own command posted again from the page with nothing drawn meanwhile, and for
// a request with a test script the script sandbox's warm run of the same script in Node. Each send is
// also split where the page hands the command to the host and gets its answer back, so that the
// page's own work shows apart from the bridge's.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { createScriptRunner } from "../../shared/src/scripting/script-runner";
import { loadNodeChaiSource, loadNodeScriptEngine } from "../../shared/src/scripting/testing/node-engine";
import { recordingHost, scriptInput } from "../../shared/src/scripting/testing/script-fixtures";
import type { RunningApp } from "../../e2e/harness/app.ts";
import { startDevServer } from "../../e2e/harness/devserver.ts";
import { pageActions } from "../../e2e/harness/page-actions.ts";
import { openInTabs } from "../../e2e/harness/request-tab.ts";
import { openSeededWorkbench, seedItems } from "../../e2e/harness/seeded-workbench.ts";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";
import { againstTarget } from "../target.mts";

const ROUNDS = Number(process.env.SEND_ROUNDS ?? 5);
const PLAIN_PER_ROUND = 200;
const SCRIPTED_PER_ROUND = 100;
const PLAIN_ABOVE_ENGINE_TARGET_MS = 5;
const SCRIPTED_TARGET_TIMES_SANDBOX = 2;
const TEST_SCRIPT = "vn.test('status', () => { vn.expect(vn.response.code).to.equal(200); vn.expect(vn.response.json()).to.have.property('n'); });";

// Every answer carries its number, so that the page can tell this send's body on screen from the last.
let answered = 0;
const padding = "s".repeat(1000);
const target = new LoopbackServer(() => ({ status: 200, headers: { "content-type": "application/json" }, body: `{"n":${++answered},"pad":"${padding}"}` }));

// Page side: presses Send `count` times, each after the last one's body is on screen. The bridge's
// channel is watched so that each send's command round trip and the engine's own time are known.
const SENDS = `
const [count, done] = arguments;
const channel = window.webkit.messageHandlers.velornIpc;
const post = channel.postMessage;
let exchange = null;
channel.postMessage = function (message) {
  const reply = post.call(channel, message);
  if (message && message.command === "http_send") {
    window.benchLastSend = message;
    const posted = performance.now();
    reply.then((answer) => {
      const answered = performance.now();
      exchange = { posted, answered, result: typeof answer === "string" ? JSON.parse(answer) : null };
    });
  }
  return reply;
};
const body = () => document.querySelector('[data-testid="response-body"]');
const figures = [];
let failure = null;
const finish = () => { channel.postMessage = post; done({ figures, failure }); };
const sendOne = () => new Promise((resolve) => {
  exchange = null;
  const pressed = performance.now();
  let seen = null;
  const check = () => {
    if (exchange === null) return false;
    if (!exchange.result || !exchange.result.ok) { failure = "the send failed: " + JSON.stringify(exchange.result).slice(0, 300); return true; }
    seen ??= new RegExp('"n":\\\\s*' + JSON.parse(atob(exchange.result.response.bodyBase64)).n + '\\\\b');
    const shown = body();
    return shown !== null && seen.test(shown.textContent);
  };
  const observer = new MutationObserver(() => { if (check()) end(); });
  const end = () => {
    observer.disconnect();
    figures.push([performance.now() - pressed, exchange.answered - exchange.posted, exchange.posted - pressed, exchange.result && exchange.result.ok ? exchange.result.response.timings.totalMs : 0]);
    resolve();
  };
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });
  document.querySelector('[data-testid="request-send"]').click();
});
(async () => {
  for (let i = 0; i < count && failure === null; i++) await sendOne();
  finish();
})();
`;

// Page side: the last send's command posted again `count` times, each after the last one's answer,
// with nothing of the page drawn again: what the command costs from the page on its own.
const COMMANDS = `
const [count, done] = arguments;
const channel = window.webkit.messageHandlers.velornIpc;
const sent = window.benchLastSend;
(async () => {
  let total = 0;
  for (let i = 0; i < count; i++) {
    // An id of its own for each, in the form of the send's.
    const message = { ...sent, args: { ...sent.args, spec: { ...sent.args.spec, requestId: sent.args.spec.requestId.slice(0, -4) + String(1000 + i) } } };
    const posted = performance.now();
    await channel.postMessage(message);
    total += performance.now() - posted;
  }
  done(total / count);
})();
`;

interface Round {
  /** Per send: Send to body shown, the command's round trip, Send to the command posted, the engine's totalMs. */
  figures: Array<[number, number, number, number]>;
  failure: string | null;
}

const mean = (values: number[]) => values.reduce((sum, value) => sum + value, 0) / values.length;
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]!;
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// Page calls are kept short, well inside the driver's script time-out on a busy machine.
const SENDS_PER_CALL = 20;

async function sends(app: RunningApp, count: number): Promise<Round["figures"]> {
  const figures: Round["figures"] = [];
  while (figures.length < count) {
    const call = await app.session.executeAsync<Round>(SENDS, [Math.min(SENDS_PER_CALL, count - figures.length)]);
    if (call.failure) throw new Error(call.failure);
    figures.push(...call.figures);
  }
  return figures;
}

/** Milliseconds per request of the curl tool sending `count` GETs, each on a connection of its own. */
async function curlPerRequest(url: string, count: number, dir: string): Promise<number> {
  const config = path.join(dir, "urls.curlrc");
  writeFileSync(config, `url = "${url}"\noutput = "/dev/null"\n`.repeat(count));
  const started = performance.now();
  // Not a synchronous call: the server answering curl runs in this process.
  await promisify(execFile)("curl", ["-s", "-S", "-H", "Connection: close", "-K", config]);
  return (performance.now() - started) / count;
}

const runner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource);
const sandboxHost = recordingHost().host;
/** Milliseconds per warm run of the test script in the sandbox alone, over `count` runs. */
async function sandboxPerRun(count: number): Promise<number> {
  const started = performance.now();
  for (let i = 0; i < count; i++) {
    const output = await runner.run(scriptInput("post", TEST_SCRIPT), sandboxHost);
    if (output.error) throw new Error(`the sandbox run failed: ${output.error.message}`);
  }
  return (performance.now() - started) / count;
}

interface Summary {
  label: string;
  perSend: number[];
  roundTrip: number[];
  beforePost: number[];
  engine: number[];
}

function summarise(label: string, rounds: Round["figures"][]): Summary {
  return {
    label,
    perSend: rounds.map((round) => mean(round.map((one) => one[0]))),
    roundTrip: rounds.map((round) => mean(round.map((one) => one[1]))),
    beforePost: rounds.map((round) => mean(round.map((one) => one[2]))),
    engine: rounds.map((round) => mean(round.map((one) => one[3]))),
  };
}

function print(summary: Summary): void {
  const ms = (values: number[]) => `${median(values).toFixed(2)} ms`;
  console.log(`${summary.label}: ${ms(summary.perSend)} per send (rounds: ${summary.perSend.map((value) => value.toFixed(2)).join(", ")})`);
  console.log(`  Send to command posted ${ms(summary.beforePost)}; command round trip ${ms(summary.roundTrip)}, of which the engine ${ms(summary.engine)}`);
}

await target.start();
const scratch = mkdtempSync(path.join(tmpdir(), "velorn-send-bench-"));
const server = await startDevServer();
const ids = { collection: "", plain: "", scripted: "" };
let met = false;
try {
  const workbench = await openSeededWorkbench(server, {
    seed: (account) =>
      seedItems(account, (seed) => {
        ids.collection = seed.createItem("collection", null, { name: "Bench" })!.id;
        ids.plain = seed.createRequest(ids.collection, { name: "Plain", url: `${target.origin}/plain` }).id;
        ids.scripted = seed.createRequest(ids.collection, { name: "Scripted", url: `${target.origin}/scripted`, scripts: { preRequest: "", postResponse: TEST_SCRIPT } }).id;
      }),
  });
  try {
    const { app } = workbench;
    const page = pageActions(app);
    await openInTabs(app, ids.collection, [ids.scripted, ids.plain]);
    // A warm-up of each: the first send loads what later ones reuse.
    await sends(app, 20);
    const plain: Round["figures"][] = [];
    const curl: number[] = [];
    const commands: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      plain.push(await sends(app, PLAIN_PER_ROUND));
      curl.push(await curlPerRequest(`${target.origin}/curl`, PLAIN_PER_ROUND, scratch));
      commands.push(await app.session.executeAsync<number>(COMMANDS, [PLAIN_PER_ROUND]));
    }
    await page.click(`tab-${ids.scripted}`);
    await page.shown("response-empty");
    await sends(app, 20);
    await sandboxPerRun(20);
    const scripted: Round["figures"][] = [];
    const sandbox: number[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      scripted.push(await sends(app, SCRIPTED_PER_ROUND));
      sandbox.push(await sandboxPerRun(SCRIPTED_PER_ROUND));
    }

    console.log(`load average: ${load()}`);
    const plainSummary = summarise(`plain send, ${ROUNDS} x ${PLAIN_PER_ROUND}`, plain);
    print(plainSummary);
    console.log(`  floor: curl ${median(curl).toFixed(2)} ms per request on a connection of its own`);
    // Beside the send's own round trip, which also waits for whatever the window draws meanwhile.
    console.log(`  floor: the same command from the page with nothing drawn ${median(commands).toFixed(2)} ms a round trip`);
    // Round by round, so that the load of each round weighs on both sides.
    const above = median(plainSummary.perSend.map((perSend, round) => perSend - plainSummary.engine[round]!));
    console.log(`  above the engine: ${above.toFixed(2)} ms ${againstTarget(above, PLAIN_ABOVE_ENGINE_TARGET_MS, "ms")}`);
    const scriptedSummary = summarise(`send with a test script, ${ROUNDS} x ${SCRIPTED_PER_ROUND}`, scripted);
    print(scriptedSummary);
    const times = median(scriptedSummary.perSend.map((perSend, round) => perSend / sandbox[round]!));
    console.log(`  floor: the sandbox's warm run of the script in Node ${median(sandbox).toFixed(2)} ms`);
    console.log(`  against the sandbox's warm run: ${times.toFixed(2)}x ${againstTarget(times, SCRIPTED_TARGET_TIMES_SANDBOX, "x")}`);
    met = above <= PLAIN_ABOVE_ENGINE_TARGET_MS && times <= SCRIPTED_TARGET_TIMES_SANDBOX;
  } finally {
    await workbench.close();
  }
} finally {
  await server.stop();
  await target.close();
  rmSync(scratch, { recursive: true, force: true });
}
if (!met) process.exit(1);
