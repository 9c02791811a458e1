// Colours as the window draws them, read from a screenshot of the X display: for what computed
// styles cannot tell, such as the colour of a field's placeholder.
import { execFile } from "node:child_process";
import { rmSync } from "node:fs";
import { promisify } from "node:util";
import type { RunningApp } from "./app.ts";
import { appWindow } from "./x-input.ts";

const run = promisify(execFile);

export type Rgb = [number, number, number];

/**
 * The ink of the element's text as drawn: of the colours inside the element's box (less its border),
 * the one farthest from the colour that covers most of it, its background.
 */
export async function shownInk(app: RunningApp, testId: string): Promise<Rgb> {
  const box = await app.session.execute<{ x: number; y: number; width: number; height: number; title: string }>(
    `const element = document.querySelector('[data-testid="' + arguments[0] + '"]');
     const box = element.getBoundingClientRect();
     return { x: Math.ceil(box.x) + 2, y: Math.ceil(box.y) + 2, width: Math.floor(box.width) - 4, height: Math.floor(box.height) - 4, title: document.title };`,
    [testId],
  );
  const origin = await appWindow(box.title);
  // What the page last changed is on the screen once two frames have been drawn.
  await app.session.execute("return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));");
  const file = await app.screenshot(`ink-${testId}`);
  try {
    const { stdout } = await run("/usr/bin/convert", [file, "-crop", `${box.width}x${box.height}+${origin.x + box.x}+${origin.y + box.y}`, "-format", "%c", "histogram:info:-"]);
    const counts = [...stdout.matchAll(/^\s*(\d+):\s*\(\s*([\d.]+),\s*([\d.]+),\s*([\d.]+)/gm)].map((m) => ({ count: Number(m[1]), rgb: [m[2], m[3], m[4]].map((v) => Math.round(Number(v))) as Rgb }));
    const background = counts.reduce((most, entry) => (entry.count > most.count ? entry : most)).rgb;
    const distance = (rgb: Rgb) => Math.hypot(rgb[0] - background[0], rgb[1] - background[1], rgb[2] - background[2]);
    return counts.reduce((far, entry) => (distance(entry.rgb) > distance(far.rgb) ? entry : far)).rgb;
  } finally {
    rmSync(file, { force: true });
  }
}

/** "rgb(r, g, b)" as computed styles write it. */
export const parseRgb = (text: string): Rgb => (text.match(/\d+/g) ?? []).slice(0, 3).map(Number) as Rgb;

export const colourDistance = (a: Rgb, b: Rgb) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
