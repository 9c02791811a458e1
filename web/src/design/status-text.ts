// Reason texts for servers that send none (HTTP/2 has no reason phrase at all).
const statusTexts: Readonly<Record<number, string>> = {
  100: "Continue",
  101: "Switching Protocols",
  200: "OK",
  201: "Created",
  202: "Accepted",
  204: "No Content",
  206: "Partial Content",
  301: "Moved Permanently",
  302: "Found",
  303: "See Other",
  304: "Not Modified",
  307: "Temporary Redirect",
  308: "Permanent Redirect",
  400: "Bad Request",
  401: "Unauthorized",
  403: "Forbidden",
  404: "Not Found",
  405: "Method Not Allowed",
  406: "Not Acceptable",
  408: "Request Timeout",
  409: "Conflict",
  410: "Gone",
  413: "Payload Too Large",
  415: "Unsupported Media Type",
  418: "I'm a teapot",
  422: "Unprocessable Entity",
  429: "Too Many Requests",
  500: "Internal Server Error",
  501: "Not Implemented",
  502: "Bad Gateway",
  503: "Service Unavailable",
  504: "Gateway Timeout",
};

export type StatusTone = "status.info" | "status.success" | "status.warning" | "status.danger";

export function statusTextFor(code: number, text?: string): string {
  if (text) return text;
  return statusTexts[code] ?? "";
}

export function statusTone(code: number | null | undefined): StatusTone {
  if (code === null || code === undefined) return "status.danger";
  if (code < 200) return "status.info";
  if (code < 300) return "status.success";
  if (code < 400) return "status.warning";
  return "status.danger";
}
