import type { ServerResponse } from "node:http";

// Every caller is cross-origin (the app's page lives on its own scheme) and authenticates with a bearer
// token, never with cookies, so a wildcard origin exposes nothing that the token does not already guard.
const CORS_HEADERS: Record<string, string> = {
  "access-control-allow-origin": "*",
  "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
  "access-control-allow-headers": "authorization, content-type",
  "access-control-max-age": "600",
};

export function applyCorsHeaders(res: ServerResponse): void {
  for (const [name, value] of Object.entries(CORS_HEADERS)) res.setHeader(name, value);
}
