import { execFile } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, describe, expect, it } from "vitest";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";

const run = promisify(execFile);
const server = useDevServer();
let seeded: SeededWorkbench | null = null;
afterAll(async () => {
  await seeded?.close();
});

describe("probe", () => {
  it("drops a real file", async () => {
    seeded = await openSeededWorkbench(server);
    const { app, profile } = seeded;
    const page = pageActions(app);
    await page.shown("collections-empty");
    await page.click("collections-import");
    await page.shown("import-dialog");
    await app.session.execute(`window.__probe = []; window.__VELORN_IPC__.listen('drag-drop://files', (p) => window.__probe.push({ host: p }));
      for (const type of ["dragenter", "dragover", "drop"]) window.addEventListener(type, (e) => {
        const files = [...(e.dataTransfer?.files ?? [])].map((f) => f.name + ":" + f.size);
        let uris = ""; try { uris = e.dataTransfer.getData("text/uri-list"); } catch (x) { uris = String(x); }
        window.__probe.push({ type, types: [...(e.dataTransfer?.types ?? [])], files, items: e.dataTransfer?.items?.length, uris, url: location.href });
      }, true);`);
    const file = path.join(profile.saves, "..", "dropped.postman_collection.json");
    writeFileSync(file, JSON.stringify({ info: { name: "Dropped", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" }, item: [] }));
    const rect = await app.session.execute<{ x: number; y: number }>(`const r = document.querySelector('[data-testid="import-drop"]').getBoundingClientRect(); return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };`);
    const { stdout: ids } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Velorn$"]);
    const { stdout: geometry } = await run("xdotool", ["getwindowgeometry", "--shell", ids.trim().split("\n")[0]!]);
    const origin = Object.fromEntries(geometry.trim().split("\n").map((line) => line.split("=")));
    console.log("geometry", geometry, rect);
    const dragger = await run("/usr/bin/python3", [path.resolve(import.meta.dirname, "..", "harness", "drag-file.py"), String(Number(origin.X) + rect.x), String(Number(origin.Y) + rect.y), file]).catch((e) => e);
    console.log("dragger", dragger.stdout, dragger.stderr, dragger.code);
    await new Promise((r) => setTimeout(r, 1500));
    await app.screenshot("probe-drop");
    console.log(JSON.stringify(await app.session.execute(`return window.__probe.filter((e, i, all) => e.type !== "dragover" || i === all.length - 1 || all[i+1].type !== "dragover")`), null, 1));
    console.log(await app.session.execute(`return document.querySelector('[data-testid="import-dialog"]')?.textContent`));
    console.log(app.output().slice(-3000));
    expect(true).toBe(true);
  }, 120_000);
});
