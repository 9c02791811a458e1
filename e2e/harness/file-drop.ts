// Drops real files on the app's window the way a file manager does: from another X client, with the
// pointer moved through XTest, so the drop goes through GTK and WebKit exactly as a user's would.
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import type { RunningApp } from "./app.ts";
import { screenPointOf } from "./x-input.ts";

const run = promisify(execFile);
const DRAG_SOURCE = path.resolve(import.meta.dirname, "drag-file.py");

/** Drags `files` from another application and drops them on the middle of the element with `testId`. */
export async function dropFilesOn(app: RunningApp, testId: string, files: string[]): Promise<void> {
  const point = await screenPointOf(app, testId);
  // The system's Python: the GTK bindings come from the distribution, not from any other interpreter on PATH.
  await run("/usr/bin/python3", [DRAG_SOURCE, String(point.x), String(point.y), ...files], { timeout: 30_000 });
}
