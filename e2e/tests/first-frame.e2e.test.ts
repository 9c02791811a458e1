import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import { describe, expect, it } from "vitest";
import { hostBinary, outsideSession, WITH_SESSION } from "../harness/app.ts";

const run = promisify(execFile);

// Built with the host: it starts a program, watches the X display for its first window and reads
// what that window shows each time something is drawn into it.
const startupProbe = () => path.join(path.dirname(hostBinary()), "bench", "startup", "startup_probe");

describe("the window at start-up", () => {
  it("appears with the page's first screen already painted", async () => {
    // The app as a person starts it, in a desktop session of its own. Its web processes are stopped
    // the moment its window is mapped: whatever the window then shows was painted before it appeared.
    // A window shown before its page painted stays empty, and the probe reports no content.
    const { stdout } = await run(WITH_SESSION, [startupProbe(), hostBinary()], {
      env: { ...outsideSession(process.env), STARTUP_PROBE_FREEZE_AT_MAP: "1" },
    }).catch((error: unknown) => {
      throw new Error(`the probe failed: ${String(error)}`);
    });
    const figures = stdout.trim().split("\n").at(-1) ?? "";
    const [mappedMs, contentMs] = figures.split(/\s+/).map(Number);
    expect(mappedMs).toBeGreaterThan(0);
    expect(contentMs).toBeGreaterThanOrEqual(mappedMs ?? Infinity);
  });
});
