// Resolving a 2,000,000-character body with 1,000 references, and documents whose variables fan out
// ten levels deep (each value naming the next level 10 or 8000 times), which the expansion budget
// must stop.
import { createVariableLookup, type VariableSource } from "../../shared/src/variables/lookup";
import { resolveVariablesDetailed } from "../../shared/src/variables/resolve";
import { againstTarget } from "../target.mts";

const RUNS = 7;
const LARGE_TARGET_MS = 50;
const ADVERSARIAL_TARGET_MS = 50;

function bestMs(run: () => void): number {
  let best = Infinity;
  for (let i = 0; i < RUNS; i++) {
    const start = process.hrtime.bigint();
    run();
    best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
  }
  return best;
}

// 1,000 references spread evenly through filler text, to 20 variables of which some nest once.
const variables: VariableSource[] = Array.from({ length: 20 }, (_, i) => ({
  key: `var${i}`,
  value: i % 4 === 0 ? `{{var${i + 1}}}-${"v".repeat(30)}` : `value-${i}-${"x".repeat(40)}`,
}));
const lookup = createVariableLookup({ environment: variables, globals: [{ key: "host", value: "api.test" }] });
const references = 1_000;
const chunk = Math.floor(2_000_000 / references);
let body = "";
for (let i = 0; i < references; i++) {
  const ref = i % 10 === 0 ? "{{$randomInt}}" : `{{var${i % 20}}}`;
  body += ref + "a".repeat(chunk - ref.length);
}

let largeOut = 0;
const largeMs = bestMs(() => {
  largeOut = resolveVariablesDetailed(body, lookup).text.length;
});

/** Ten levels, each value naming the next level `width` times. */
function fanOut(width: number) {
  const lookup = createVariableLookup({
    environment: Array.from({ length: 10 }, (_, level) => ({
      key: `l${level}`,
      value: level === 9 ? "leaf" : `{{l${level + 1}}}`.repeat(width),
    })),
  });
  let result = { text: "", truncated: false };
  const ms = bestMs(() => {
    result = resolveVariablesDetailed("{{l0}}", lookup);
  });
  return { ms, note: `-> ${result.text.length} chars, stopped: ${result.truncated}` };
}
const narrow = fanOut(10);
const wide = fanOut(8_000);

const row = (name: string, ms: number, target: number, note: string) =>
  console.log(`${name.padEnd(44)} ${ms.toFixed(2).padStart(8)} ms  ${againstTarget(ms, target, "ms")}  ${note}`);
row(`large body: ${body.length} chars, ${references} refs`, largeMs, LARGE_TARGET_MS, `-> ${largeOut} chars`);
row("adversarial fan-out: 10 levels x 10", narrow.ms, ADVERSARIAL_TARGET_MS, narrow.note);
row("adversarial fan-out: 10 levels x 8000", wide.ms, ADVERSARIAL_TARGET_MS, wide.note);
