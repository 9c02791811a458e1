import type { KeyValueRow } from "@velorn/shared";

/** Headers a browser refuses to let a page set. */
export const browserForbiddenHeaders: readonly string[] = [
  "accept-charset",
  "accept-encoding",
  "access-control-request-headers",
  "access-control-request-method",
  "connection",
  "content-length",
  "cookie",
  "cookie2",
  "date",
  "dnt",
  "expect",
  "host",
  "keep-alive",
  "origin",
  "referer",
  "set-cookie",
  "te",
  "trailer",
  "transfer-encoding",
  "upgrade",
  "via",
];

export function isBrowserForbiddenHeader(name: string): boolean {
  const normal = name.trim().toLowerCase();
  return browserForbiddenHeaders.includes(normal) || normal.startsWith("proxy-") || normal.startsWith("sec-");
}

/** The trimmed names of the enabled headers a browser would drop. */
export function droppedByBrowser(headers: readonly KeyValueRow[]): string[] {
  return headers
    .filter((header) => header.enabled && header.key.trim() !== "" && isBrowserForbiddenHeader(header.key))
    .map((header) => header.key.trim());
}
