// The cookies a response sets, read from its Set-Cookie headers. Nothing stores them: they are shown only.
import type { HttpHeader } from "@velorn/shared";

export interface ResponseCookie {
  name: string;
  value: string;
  domain: string;
  path: string;
  /** The Expires text as written, or "Max-Age=" and the Max-Age value. */
  expires: string;
  httpOnly: boolean;
  secure: boolean;
  sameSite: string;
}

/** One Set-Cookie value; null when its first piece names no cookie. */
export function parseSetCookie(header: string): ResponseCookie | null {
  const [first = "", ...attributes] = header.split(";");
  const equals = first.indexOf("=");
  if (equals < 1) return null;
  const cookie: ResponseCookie = {
    name: first.slice(0, equals).trim(),
    value: first.slice(equals + 1).trim(),
    domain: "",
    path: "",
    expires: "",
    httpOnly: false,
    secure: false,
    sameSite: "",
  };
  for (const piece of attributes) {
    const at = piece.indexOf("=");
    const name = (at === -1 ? piece : piece.slice(0, at)).trim().toLowerCase();
    const value = at === -1 ? "" : piece.slice(at + 1).trim();
    switch (name) {
      case "domain":
        cookie.domain = value;
        break;
      case "path":
        cookie.path = value;
        break;
      case "expires":
        cookie.expires = value;
        break;
      case "samesite":
        cookie.sameSite = value;
        break;
      case "max-age":
        // Expires wins over Max-Age whichever comes first; a Max-Age only fills an empty slot.
        if (cookie.expires === "") cookie.expires = `Max-Age=${value}`;
        break;
      case "httponly":
        cookie.httpOnly = true;
        break;
      case "secure":
        cookie.secure = true;
        break;
    }
  }
  return cookie;
}

/** Every Set-Cookie header in order, one cookie each; headers that name no cookie are left out. */
export function responseCookies(headers: readonly HttpHeader[]): ResponseCookie[] {
  return headers
    .filter((header) => header.name.toLowerCase() === "set-cookie")
    .map((header) => parseSetCookie(header.value))
    .filter((cookie): cookie is ResponseCookie => cookie !== null);
}
