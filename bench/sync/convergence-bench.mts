// The long run of the randomized convergence test: `--seeds` seeds from `--first-seed` (1 unless
// told), `--ops` steps each, on two and three devices in turn, against the development server in
// test mode. Prints each seed's steps and faults and, for a failing seed, its whole schedule.
import { parseArgs } from "node:util";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { createInstallation, signUpThrough, startDevServer } from "../../web/src/test/dev-server.ts";
import { describeRun, runConvergence } from "../../web/src/sync/testing/convergence-run.ts";
import { prepareDeviceProgram } from "../../web/src/sync/testing/device-program.ts";

const { values } = parseArgs({
  options: {
    seeds: { type: "string", default: "12" },
    ops: { type: "string", default: "100" },
    "first-seed": { type: "string", default: "1" },
    devices: { type: "string" },
  },
});
const seeds = Number(values.seeds);
const ops = Number(values.ops);
const firstSeed = Number(values["first-seed"]);

await readyCrypto();
const server = await startDevServer();
const program = await prepareDeviceProgram();
const start = performance.now();
const failed: number[] = [];
const faults = new Map<string, number>();
try {
  const app = createInstallation(server);
  const { identity, signedIn } = await signUpThrough(server, app);
  const account = { origin: server.origin, email: identity.email, password: identity.password, userId: signedIn.user.id, api: app.api };
  for (let seed = firstSeed; seed < firstSeed + seeds; seed++) {
    const devices = values.devices === undefined ? 2 + (seed % 2) : Number(values.devices);
    const result = await runConvergence(account, { seed, ops, devices, deviceScript: program.script });
    for (const [kind, count] of result.faults) faults.set(kind, (faults.get(kind) ?? 0) + count);
    if (result.failures.length === 0) {
      const met = [...result.faults].map(([kind, count]) => `${count} ${kind}`).join(", ") || "none";
      console.log(`seed ${seed}: ${devices} devices, ${ops} steps, faults: ${met}, converged in ${(result.ms / 1000).toFixed(1)} s`);
    } else {
      failed.push(seed);
      console.log(describeRun(result));
    }
  }
} finally {
  await server.close();
  program.remove();
}
const total = [...faults].map(([kind, count]) => `${count} ${kind}`).join(", ");
console.log(
  `convergence: ${seeds} seeds of ${ops} steps, faults: ${total}; ${failed.length === 0 ? "all converged" : `failed: seeds ${failed.join(", ")}`}; ` +
    `${((performance.now() - start) / 1000).toFixed(0)} s`,
);
if (failed.length > 0) process.exit(1);
