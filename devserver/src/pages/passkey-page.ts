import { readFileSync } from "node:fs";
import type { ServerContext } from "../context";
import { sendHtml } from "../http/reply";
import type { Router } from "../http/router";
import { htmlPage } from "./html";
import { onPasskeyOrigin } from "./passkey-origin";

const SCRIPT = readFileSync(new URL("./assets/passkeys.js", import.meta.url), "utf8");

/** The script of the passkey pages, served from the same origin as the pages themselves. */
export function registerPasskeyScript(router: Router): void {
  router.add("GET", "/auth/assets/passkeys.js", async ({ res }) => {
    res.statusCode = 200;
    res.setHeader("content-type", "text/javascript; charset=utf-8");
    res.setHeader("cache-control", "no-store");
    res.end(SCRIPT);
  });
}

/** Where the app sends its user, with a one-time hand-off code, to add a passkey in the browser. */
export function registerPasskeyPage(router: Router, ctx: ServerContext): void {
  router.add("GET", "/auth/passkeys/new", async (route) => {
    if (!onPasskeyOrigin(ctx, route)) return;
    sendHtml(
      route.res,
      200,
      htmlPage(
        "Add a passkey",
        `<p class="note">Sign in to Velorn with this device's screen lock, your phone or a security key instead of a password.</p>
<form id="add-passkey"><label for="name">Name</label><input id="name" name="name" maxlength="80" value="Passkey" required>
<button type="submit">Add passkey</button></form><p id="status" role="status"></p>
<script src="/auth/assets/passkeys.js"></script>`,
      ),
    );
  });
}
