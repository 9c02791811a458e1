import { readFile } from "node:fs/promises";
import type { ServerContext } from "../context";
import { sendJson, sendNoContent } from "../http/reply";
import type { Router } from "../http/router";

/**
 * The updater's manifest, read afresh from the configured file on every request. Without one the answer is
 * 204, which the updater reads as "no update" rather than as a failed check.
 */
export function registerUpdateManifest(router: Router, ctx: ServerContext): void {
  router.add("GET", "/updates/latest.json", async ({ res }) => {
    const path = ctx.settings.updateManifestPath;
    if (path === null) return sendNoContent(res);
    const manifest: unknown = JSON.parse(await readFile(path, "utf8"));
    sendJson(res, 200, manifest);
  });
}
