// Making an edited URL sendable: a scheme in front, and percent-encoding after the authority.
import { wellFormed } from "../variables/percent-encoding";
import { afterAuthorityIndex, SCHEME_PREFIX } from "../variables/url-parts";

export function ensureScheme(url: string): string {
  return SCHEME_PREFIX.test(url) ? url : `http://${url}`;
}

const STRAY_PERCENT = /%(?![0-9A-Fa-f]{2})/g;
/** Everything but the characters a URL may carry as they are (and `%`, whose escapes stay). */
const NEEDS_ENCODING = /[^A-Za-z0-9\-._~:/?#[\]@!$&'()*+,;=%]+/gu;

/**
 * Path, query and fragment percent-encoded; scheme and authority are never touched. Valid escapes
 * stay, so encoding an encoded URL changes nothing.
 */
export function encodeUrl(url: string): string {
  const start = afterAuthorityIndex(url);
  if (start === -1) return url;
  const rest = wellFormed(url.slice(start)).replace(STRAY_PERCENT, "%25").replace(NEEDS_ENCODING, encodeURIComponent);
  return url.slice(0, start) + rest;
}
