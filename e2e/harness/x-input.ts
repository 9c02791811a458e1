// Keyboard and mouse as a person uses them: real X input through XTest (xdotool), queued by the
// window system and delivered to the app in the order given, keystrokes and clicks alike.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { waitFor, type RunningApp } from "./app.ts";

const run = promisify(execFile);

/** The app's window: its X id and where it sits on the screen. */
export async function appWindow(title: string): Promise<{ id: string; x: number; y: number }> {
  const { stdout: ids } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`]);
  const id = ids.trim().split("\n")[0];
  if (!id) throw new Error(`no window titled ${title}`);
  const { stdout } = await run("xdotool", ["getwindowgeometry", "--shell", id]);
  const fields = Object.fromEntries(stdout.trim().split("\n").map((line) => line.split("=")));
  return { id, x: Number(fields.X), y: Number(fields.Y) };
}

/** Gives the app's window a new size, as a hand dragging its corner does; resolves once the page has it. */
export async function resizeWindow(app: RunningApp, width: number, height: number): Promise<void> {
  const { id } = await appWindow(await app.session.execute<string>("return document.title;"));
  // From the screen's corner: a full-screen size must fit on the screen whole.
  await run("xdotool", ["windowmove", id, "0", "0"]);
  await run("xdotool", ["windowsize", id, String(width), String(height)]);
  await waitFor(`a ${width}×${height} window`, async () =>
    (await app.session.execute<boolean>("return innerWidth === arguments[0] && innerHeight === arguments[1];", [width, height])) ? true : undefined,
  );
}

/**
 * The windows on the screen besides the app's own, such as a tooltip the window system draws for a
 * title: their geometry ("WxH+X+Y"), for the windows that are mapped and viewable.
 */
export async function popupWindows(app: RunningApp): Promise<string[]> {
  const own = (await appWindow(await app.session.execute<string>("return document.title;"))).id;
  const { stdout } = await run("xwininfo", ["-root", "-children"]);
  const ids = [...stdout.matchAll(/^\s+(0x[0-9a-f]+) /gm)].map((match) => match[1]!).filter((id) => Number(id) !== Number(own));
  const shown: string[] = [];
  for (const id of ids) {
    const info = await run("xwininfo", ["-id", id]).then(({ stdout: text }) => text, () => "");
    if (!/Map State: IsViewable/.test(info)) continue;
    const field = (name: string) => new RegExp(`${name}:\\s+(-?\\d+)`).exec(info)?.[1] ?? "?";
    shown.push(`${field("Width")}x${field("Height")}+${field("Absolute upper-left X")}+${field("Absolute upper-left Y")}`);
  }
  return shown;
}

export interface Point {
  x: number;
  y: number;
}

/** A point of the page's viewport, in screen pixels. */
export async function screenPoint(app: RunningApp, viewport: Point): Promise<Point> {
  const origin = await appWindow(await app.session.execute<string>("return document.title;"));
  return { x: Math.round(origin.x + viewport.x), y: Math.round(origin.y + viewport.y) };
}

/**
 * A point of the element with `testId`, in screen pixels: its middle, or the given fractions of its
 * width and height from its top left corner.
 */
export async function screenPointOf(app: RunningApp, testId: string, at: { x?: number; y?: number } = {}): Promise<Point> {
  const point = await app.session.execute<Point>(
    `const [testId, fx, fy] = arguments;
     const box = document.querySelector('[data-testid="' + testId + '"]').getBoundingClientRect();
     return { x: box.x + box.width * fx, y: box.y + box.height * fy };`,
    [testId, at.x ?? 0.5, at.y ?? 0.5],
  );
  return screenPoint(app, point);
}

export function xInput(app: RunningApp) {
  const focusWindow = async () => {
    const title = await app.session.execute<string>("return document.title;");
    const { id } = await appWindow(title);
    await run("xdotool", ["windowfocus", "--sync", id]);
  };
  return {
    focusWindow,
    /** Types `text` into whatever has the keyboard focus, one key every `delayMs`. */
    async type(text: string, delayMs = 10): Promise<void> {
      await focusWindow();
      await run("xdotool", ["type", "--delay", String(delayMs), "--", text]);
    },
    /** Presses key combinations in turn, such as "ctrl+shift+Tab" or "Down". */
    async keys(...combos: string[]): Promise<void> {
      await focusWindow();
      await run("xdotool", ["key", "--delay", "30", ...combos]);
    },
    /** Two left clicks 50 ms apart on the middle of the element with `testId`, as a double click. */
    async doubleClick(testId: string): Promise<void> {
      const { x, y } = await screenPointOf(app, testId);
      await run("xdotool", ["mousemove", "--sync", String(x), String(y), "click", "--repeat", "2", "--delay", "50", "1"]);
    },
    /** A left click on the middle of the element with `testId`. */
    async click(testId: string): Promise<void> {
      const { x, y } = await screenPointOf(app, testId);
      await run("xdotool", ["mousemove", "--sync", String(x), String(y), "click", "1"]);
    },
    /** Moves the pointer to each screen point in turn, `stepMs` apart, as a hand does. */
    async moveThrough(points: readonly Point[], stepMs = 40): Promise<void> {
      for (const [index, { x, y }] of points.entries()) {
        if (index > 0) await new Promise((resolve) => setTimeout(resolve, stepMs));
        await run("xdotool", ["mousemove", "--sync", String(x), String(y)]);
      }
    },
    /** One turn of the wheel, up or down, with the pointer at `point`. */
    async wheel(point: Point, direction: "up" | "down"): Promise<void> {
      await run("xdotool", ["mousemove", "--sync", String(point.x), String(point.y), "click", direction === "up" ? "4" : "5"]);
    },
    /** A click of the left (1) or right (3) button where the pointer is. */
    async clickHere(button: 1 | 3 = 1): Promise<void> {
      await run("xdotool", ["click", String(button)]);
    },
    /** Presses (true) or releases (false) the left button where the pointer is. */
    async button(down: boolean): Promise<void> {
      await run("xdotool", [down ? "mousedown" : "mouseup", "1"]);
    },
  };
}
