// Time and memory of importing large Postman collections, and how much the page's thread is held
// while a worker parses a broken large file or derives the key of a sealed export.
import { execFileSync } from "node:child_process";
import { Worker } from "node:worker_threads";
import { fileURLToPath } from "node:url";
import { againstTarget } from "../target.mts";
import { storeRun, type StoreRun } from "./store-run.mts";

const here = fileURLToPath(new URL(".", import.meta.url));
const TOTAL_TARGET_SECONDS = 3;

interface ImportRun {
  requests: number;
  megabytes: number;
  parseSeconds: number;
  buildSeconds: number;
  totalSeconds: number;
  peakRssMegabytes: number;
  items: number;
}

function importRun(requests: number, folders: number): ImportRun {
  const output = execFileSync(process.execPath, ["--import", "tsx", `${here}import-once.mts`, String(requests), String(folders)], { encoding: "utf8", maxBuffer: 1 << 20 });
  return JSON.parse(output) as ImportRun;
}

const describeRun = (run: ImportRun) =>
  `${run.requests} requests (${run.megabytes.toFixed(1)} MB, ${run.items} items): parse ${run.parseSeconds.toFixed(3)} s, ` +
  `build ${run.buildSeconds.toFixed(3)} s, total ${run.totalSeconds.toFixed(3)} s, peak RSS ${run.peakRssMegabytes.toFixed(0)} MB`;

const base = importRun(12_000, 600);
const doubled = importRun(24_000, 1_200);
const ratio = doubled.totalSeconds / base.totalSeconds;
console.log(`Postman import ${describeRun(base)} ${againstTarget(base.totalSeconds, TOTAL_TARGET_SECONDS, "s")}`);
console.log(`Postman import ${describeRun(doubled)}`);
console.log(`doubling the input: ${ratio.toFixed(2)}× the time ${againstTarget(ratio, 2)}`);

const describeStoreRun = (run: StoreRun) =>
  `${run.requests} requests (${run.items} items) created in a workspace and sent: ${run.seconds.toFixed(2)} s, ` +
  `${((run.seconds / run.items) * 1e6).toFixed(0)} µs per item, peak RSS ${run.peakRssMegabytes.toFixed(0)} MB`;

const storeBase = storeRun(12_000, 600);
const storeDoubled = storeRun(24_000, 1_200);
const storeRatio = storeDoubled.seconds / storeBase.seconds;
console.log(describeStoreRun(storeBase));
console.log(describeStoreRun(storeDoubled));
console.log(`doubling the items created: ${storeRatio.toFixed(2)}× the time ${againstTarget(storeRatio, 2)}`);

/** Runs `work` in a worker thread and measures the longest gap between the page thread's timer ticks. */
async function longestPageStall(entry: string, data: unknown): Promise<{ stallMs: number; answer: string }> {
  const worker = new Worker(new URL("./worker-boot.mjs", import.meta.url), { workerData: { entry: new URL(entry, import.meta.url).href, data } });
  let last = performance.now();
  let stall = 0;
  const timer = setInterval(() => {
    const now = performance.now();
    stall = Math.max(stall, now - last);
    last = now;
  }, 10);
  const answer = await new Promise<string>((resolve, reject) => {
    worker.once("message", resolve);
    worker.once("error", reject);
  });
  clearInterval(timer);
  await worker.terminate();
  return { stallMs: stall, answer };
}

const broken = await longestPageStall("./broken-json-worker.mts", { megabytes: 13 });
console.log(`broken JSON read through the YAML fallback in a worker: ${broken.answer}; longest page stall ${broken.stallMs.toFixed(0)} ms`);
const sealed = await longestPageStall("./hostile-unlock-worker.mts", {});
console.log(`sealed export at the largest key-derivation parameters (10 passes, 1 GiB) in a worker: ${sealed.answer}; longest page stall ${sealed.stallMs.toFixed(0)} ms`);
