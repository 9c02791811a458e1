// Milliseconds per script run, each in a fresh engine runtime: a trivial script, and a script that
// uses expect (the first run loads the assertion library into its runtime; every run evaluates it).
import { createScriptRunner } from "../../shared/src/scripting/script-runner";
import { loadNodeChaiSource, loadNodeScriptEngine } from "../../shared/src/scripting/testing/node-engine";
import { recordingHost, scriptInput } from "../../shared/src/scripting/testing/script-fixtures";
import { againstTarget } from "../target.mts";

const RUNS = 200;
const TRIVIAL_TARGET_MS = 20;

const runner = createScriptRunner(loadNodeScriptEngine, loadNodeChaiSource);
const host = recordingHost().host;

async function time(code: string, phase: "pre" | "post"): Promise<number> {
  const started = performance.now();
  const output = await runner.run(scriptInput(phase, code), host);
  if (output.error) throw new Error(`benchmark script failed: ${output.error.message}`);
  return performance.now() - started;
}

function quantile(samples: number[], q: number): number {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]!;
}

function summary(samples: number[]): string {
  return `median ${quantile(samples, 0.5).toFixed(2)} ms, p95 ${quantile(samples, 0.95).toFixed(2)} ms, max ${Math.max(...samples).toFixed(2)} ms`;
}

const trivial = "vn.environment.set('seen', '1');";
const withExpect = "vn.test('status', () => { vn.expect(vn.response.code).to.equal(201); vn.expect(vn.response.json()).to.have.property('id'); });";

const firstTrivial = await time(trivial, "pre");
const trivialRuns: number[] = [];
for (let i = 0; i < RUNS; i++) trivialRuns.push(await time(trivial, "pre"));
const firstExpect = await time(withExpect, "post");
const expectRuns: number[] = [];
for (let i = 0; i < RUNS; i++) expectRuns.push(await time(withExpect, "post"));

console.log(`trivial script, first run (engine load): ${firstTrivial.toFixed(1)} ms`);
console.log(`trivial script, warm, ${RUNS} runs: ${summary(trivialRuns)}; p95 ${againstTarget(quantile(trivialRuns, 0.95), TRIVIAL_TARGET_MS, "ms")}`);
console.log(`expect script, first run (library fetch and load): ${firstExpect.toFixed(1)} ms`);
console.log(`expect script, warm, ${RUNS} runs: ${summary(expectRuns)}`);
