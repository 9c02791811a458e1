import type { ServerContext } from "../context";
import type { ApiRegistrar } from "../http/api-route";
import type { Router } from "../http/router";
import { registerLoginPage } from "./login-page";
import { registerOAuthCallbackPage } from "./oauth-callback-page";
import { registerPasskeyPage, registerPasskeyScript } from "./passkey-page";
import { registerUpdateManifest } from "./update-manifest";

/** The browser pages the server's origin serves beside the API. */
export function registerPages(router: Router, api: ApiRegistrar, ctx: ServerContext): void {
  registerLoginPage(router, api, ctx);
  registerPasskeyPage(router, ctx);
  registerPasskeyScript(router);
  registerOAuthCallbackPage(router);
  registerUpdateManifest(router, ctx);
}
