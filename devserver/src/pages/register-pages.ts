import type { ServerContext } from "../context";
import type { Router } from "../http/router";
import { registerLoginPage } from "./login-page";
import { registerOAuthCallbackPage } from "./oauth-callback-page";
import { registerUpdateManifest } from "./update-manifest";

/** The browser pages the server's origin serves beside the API. */
export function registerPages(router: Router, ctx: ServerContext): void {
  registerLoginPage(router, ctx);
  registerOAuthCallbackPage(router);
  registerUpdateManifest(router, ctx);
}
