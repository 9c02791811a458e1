import type { ServerContext } from "../context";
import type { RouteRequest } from "../http/router";

/**
 * Sends a browser that reached a passkey page by IP address to the same page under the loopback host's
 * name, where passkeys work. True when the request may be answered here.
 */
export function onPasskeyOrigin(ctx: ServerContext, { req, res, url }: RouteRequest): boolean {
  if (`http://${req.headers.host ?? ""}` === ctx.webAuthnOrigin) return true;
  res.statusCode = 302;
  res.setHeader("location", `${ctx.webAuthnOrigin}${url.pathname}${url.search}`);
  res.end();
  return false;
}
