// Drops real files on the app's window the way a file manager does: from another X client, with the
// pointer moved through XTest, so the drop goes through GTK and WebKit exactly as a user's would.
import { execFile } from "node:child_process";
import path from "node:path";
import { promisify } from "node:util";
import type { RunningApp } from "./app.ts";

const run = promisify(execFile);
const DRAG_SOURCE = path.resolve(import.meta.dirname, "drag-file.py");

/** Where the app's window sits on the screen. */
async function windowOrigin(title: string): Promise<{ x: number; y: number }> {
  const { stdout: ids } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]);
  const id = ids.trim().split("\n")[0];
  if (!id) throw new Error(`no window titled ${title}`);
  const { stdout } = await run("xdotool", ["getwindowgeometry", "--shell", id]);
  const fields = Object.fromEntries(stdout.trim().split("\n").map((line) => line.split("=")));
  return { x: Number(fields.X), y: Number(fields.Y) };
}

/** Drags `files` from another application and drops them on the middle of the element with `testId`. */
export async function dropFilesOn(app: RunningApp, testId: string, files: string[]): Promise<void> {
  const point = await app.session.execute<{ x: number; y: number; title: string }>(
    `const box = document.querySelector('[data-testid="' + arguments[0] + '"]').getBoundingClientRect();
     return { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2), title: document.title };`,
    [testId],
  );
  const origin = await windowOrigin(point.title);
  // The system's Python: the GTK bindings come from the distribution, not from any other interpreter on PATH.
  await run("/usr/bin/python3", [DRAG_SOURCE, String(origin.x + point.x), String(origin.y + point.y), ...files], { timeout: 30_000 });
}
