import { sendHtml } from "../http/reply";
import type { Router } from "../http/router";
import { escapeHtml, htmlPage } from "./html";

const APP_CALLBACK = "velorn://oauth2/callback";

/**
 * The default redirect page of OAuth 2.0 authorisations that requests make: it hands the provider's answer
 * to the app through its deep link and shows it for pasting when the link does not open the app.
 */
export function registerOAuthCallbackPage(router: Router): void {
  router.add("GET", "/oauth2/callback", async ({ url, res }) => {
    const appLink = `${APP_CALLBACK}${url.search}`;
    const shown = ["code", "state", "error", "error_description"]
      .filter((key) => url.searchParams.has(key))
      .map((key) => `<label>${escapeHtml(key)}</label><code>${escapeHtml(url.searchParams.get(key)!)}</code>`)
      .join("");
    const pasteText = url.search.startsWith("?") ? url.search.slice(1) : "";
    sendHtml(
      res,
      200,
      htmlPage(
        "Return to Velorn",
        `<meta http-equiv="refresh" content="0;url=${escapeHtml(appLink)}">
<p>Your browser should now open Velorn. If it doesn't, open it with the button below or paste this text into the app:</p>
<p><code>${escapeHtml(pasteText)}</code></p>${shown}
<p><a class="button" href="${escapeHtml(appLink)}">Open Velorn</a></p>`,
      ),
    );
  });
}
