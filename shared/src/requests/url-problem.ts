// Why a URL cannot be sent, in the user's words, for the invalid-URL message.
import { afterAuthorityIndex, SCHEME_PREFIX } from "../variables/url-parts";

/** Characters no host may hold (the URL standard's forbidden domain code points, controls aside). */
const FORBIDDEN_IN_HOST = new Set([..." #%/:<>?@[\\]^|"]);
const HIGHEST_PORT = 65_535;

function shown(character: string): string {
  const code = character.codePointAt(0)!;
  return code < 0x20 || code === 0x7f ? `the control character U+${code.toString(16).toUpperCase().padStart(4, "0")}` : character === " " ? "a blank" : `"${character}"`;
}

/** The first fault found in the URL's scheme or authority, or undefined when none is found. */
export function urlProblem(url: string): string | undefined {
  const scheme = SCHEME_PREFIX.exec(url)?.[0];
  if (scheme === undefined) return "it has no scheme such as https://";
  if (!/^https?:\/\/$/i.test(scheme)) return `only http:// and https:// addresses can be sent, not ${scheme}`;
  const end = afterAuthorityIndex(url);
  const authority = url.slice(scheme.length, end === -1 ? url.length : end);
  const hostAndPort = authority.slice(authority.lastIndexOf("@") + 1);
  const [, host = "", port] = /^(\[[^\]]*\]|[^:]*)(?::(.*))?$/.exec(hostAndPort) ?? [];
  if (host === "") return "it has no host";
  if (port !== undefined && port !== "" && (!/^\d+$/.test(port) || Number(port) > HIGHEST_PORT)) {
    return `the port "${port}" is not a number from 0 to ${HIGHEST_PORT}`;
  }
  if (host.startsWith("[")) return undefined;
  const forbidden = [...host].find((character) => FORBIDDEN_IN_HOST.has(character) || character < " " || character === "\x7f");
  return forbidden === undefined ? undefined : `the host "${host}" holds ${shown(forbidden)}`;
}
