// @vitest-environment node
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createInstallation, signUpThrough, startDevServer, type RunningServer } from "../test/dev-server";
import { describeRun, runConvergence, type ConvergenceAccount } from "./testing/convergence-run";
import { prepareDeviceProgram, type DeviceProgram } from "./testing/device-program";

// The short run of the randomized convergence test: device processes over their own SQLite files
// behind fault proxies, against the local server, each seed's schedule of edits, moves, deletes,
// kills and network faults played and the end judged. The long run is under bench/sync. Each seed is
// its own test; a failing one prints its whole schedule with what came of each step.
const SEEDS = [1, 2, 3, 4];
const STEPS = 24;
// A seed starts two or three processes and another after every kill, and sends hundreds of
// exchanges through the proxies; beside the other test files on a busy two-core machine that takes
// minutes rather than the package's usual bound, which stays for everything else. Only a run that
// hangs reaches this one; nothing in the run waits on a clock.
const SEED_BOUND_MS = 600_000;

describe("devices editing one workspace through faults", { timeout: SEED_BOUND_MS }, () => {
  let server: RunningServer;
  let account: ConvergenceAccount;
  let program: DeviceProgram;

  beforeAll(async () => {
    await readyCrypto();
    [server, program] = await Promise.all([startDevServer(), prepareDeviceProgram()]);
    const app = createInstallation(server);
    const { identity, signedIn } = await signUpThrough(server, app);
    account = { origin: server.origin, email: identity.email, password: identity.password, userId: signedIn.user.id, api: app.api };
  });

  afterAll(async () => {
    await server?.close();
    program?.remove();
  });

  it.each(SEEDS)("converge without losing a saved edit, seed %i", async (seed) => {
    const result = await runConvergence(account, { seed, ops: STEPS, devices: 2 + (seed % 2), deviceScript: program.script });
    expect(result.failures, describeRun(result)).toEqual([]);
  });
});
