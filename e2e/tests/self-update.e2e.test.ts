// Self-update in the real app: the local server offers a newer version through its update
// manifest, the notice offers it, and "Restart to update" downloads the signed package, puts it in
// the place of a copy of the program and restarts that copy into it.
//
// Needs a host built with the end-to-end test key as its update-signing key, named by
// VELORN_UPDATER_HOST_BINARY: `make host` builds it as build/host/velorn-updates.
// Builds without an update-signing key never update themselves, so without that binary these
// tests are skipped.
import { spawn, type ChildProcess } from "node:child_process";
import { chmodSync, copyFileSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchApp, sleep, waitFor, type RunningApp } from "../harness/app.ts";
import { signUpdate } from "../harness/update-signing.ts";

const updaterBinary = process.env.VELORN_UPDATER_HOST_BINARY;
const apiOrigin = new URL(process.env.VELORN_API_ORIGIN ?? "http://127.0.0.1:4000");
const repoRoot = path.resolve(import.meta.dirname, "..", "..");
// The scheduler's first background check runs this long after the page starts.
const FIRST_CHECK_MS = 10_000;

let folder: string;
let installed: string;
let newProgram: Buffer;
let packageServer: Server;
let devserver: ChildProcess | undefined;
let app: RunningApp | undefined;

/** Processes running the installed copy, by process id. */
function processesOf(program: string): number[] {
  const pids: number[] = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === program) pids.push(Number(entry));
    } catch {
      // Processes of other users, or gone meanwhile.
    }
  }
  return pids;
}

async function startDevserver(manifest: string): Promise<ChildProcess> {
  const child = spawn(path.join(repoRoot, "node_modules", ".bin", "tsx"), ["devserver/src/main.ts"], {
    cwd: repoRoot,
    env: {
      ...process.env,
      VELORN_DEVSERVER_PORT: apiOrigin.port || "80",
      VELORN_DEVSERVER_DB: ":memory:",
      VELORN_DEVSERVER_UPDATE_MANIFEST: manifest,
    },
    stdio: "ignore",
  });
  await waitFor("the local server", async () => ((await fetch(new URL("/updates/latest.json", apiOrigin))).ok ? true : undefined));
  return child;
}

/** Switches the page's theme and waits until the window has painted it. */
async function showTheme(theme: "dark" | "light"): Promise<void> {
  await app!.session.executeAsync(
    `const [theme, done] = arguments;
     document.documentElement.dataset.theme = theme;
     requestAnimationFrame(() => requestAnimationFrame(() => done(null)));`,
    [theme],
  );
  await sleep(200);
}

describe.skipIf(!updaterBinary)("self-update", () => {
  beforeAll(async () => {
    folder = mkdtempSync(path.join(tmpdir(), "velorn-update-e2e-"));
    installed = path.join(folder, "velorn");
    copyFileSync(updaterBinary!, installed);
    chmodSync(installed, 0o755);
    // The same program with bytes after its end, which the loader ignores: a package that differs
    // from the installed copy and still runs.
    newProgram = Buffer.concat([readFileSync(updaterBinary!), Buffer.from("\nvelorn update 0.99.0\n")]);

    packageServer = createServer((request, response) => {
      if (request.url !== "/velorn-0.99.0") return void response.writeHead(404).end();
      response.writeHead(200, { "Content-Length": newProgram.length, "Content-Type": "application/octet-stream" });
      response.end(newProgram);
    });
    await new Promise<void>((resolve) => packageServer.listen(0, "127.0.0.1", resolve));
    const address = packageServer.address();
    const packageUrl = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}/velorn-0.99.0`;

    const manifest = path.join(folder, "latest.json");
    writeFileSync(
      manifest,
      JSON.stringify({
        version: "0.99.0",
        notes: "Faster sync",
        pub_date: new Date().toISOString(),
        platforms: { "linux-x86_64": { url: packageUrl, signature: signUpdate(newProgram, "0.99.0") } },
      }),
    );
    devserver = await startDevserver(manifest);
    app = await launchApp({ binary: installed });
  });

  afterAll(async () => {
    await app?.close();
    // The restarted copy no longer answers the driver; it is ended here, by its own id.
    if (folder) for (const pid of processesOf(installed)) process.kill(pid, "SIGTERM");
    devserver?.kill("SIGTERM");
    await new Promise((resolve) => packageServer?.close(resolve));
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  it("offers the newer version in the notice after the background check", async () => {
    const notice = await app!.waitForPage<string>(
      "document.querySelector('[data-testid=update-notice]')?.textContent",
      FIRST_CHECK_MS + 15_000,
    );
    expect(notice).toContain("Velorn 0.99.0 is available");
    expect(notice).toContain("Restart to update. Your unsaved tabs come back after the restart.");
    await app!.screenshot("update-notice-dark");
    await showTheme("light");
    await app!.screenshot("update-notice-light");
    await showTheme("dark");
  });

  it("installs the signed package in the place of the program and restarts into it", async () => {
    const [running] = processesOf(installed);
    expect(running).toBeDefined();
    await app!.session.execute("document.querySelector('[data-testid=update-install]').click();");
    const progress = await app!.waitForPage<string>("document.querySelector('[data-testid=update-progress]')?.textContent");
    expect(progress).toMatch(/^Downloading/);

    await waitFor("the package to be installed", async () => (readFileSync(installed).equals(newProgram) ? true : undefined), 30_000);
    expect(statSync(installed).mode & 0o777).toBe(0o755);
    expect(readdirSync(folder).sort()).toEqual(["latest.json", "velorn"]);

    // The same process, now running the new file: the restart executed what is at the program's path.
    await waitFor("the restart into the new program", async () => {
      const now = processesOf(installed);
      return now.includes(running!) && statSync(`/proc/${running}/exe`).ino === statSync(installed).ino ? true : undefined;
    });
  });
});
