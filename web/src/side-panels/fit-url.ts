const SCHEME = /^[a-z][a-z0-9+.-]*:\/\//i;
const ELLIPSIS = "…";

/**
 * A URL for a narrow list: without its scheme and, when that is still longer than `columns`
 * characters, with the host cut in its middle so the path stays whole. A path that alone does not fit
 * follows a bare "…", its end left for the line to cut.
 */
export function fitUrl(url: string, columns: number): string {
  const bare = url.replace(SCHEME, "");
  if (bare.length <= columns) return bare;
  const pathAt = bare.search(/[/?#]/);
  const host = pathAt === -1 ? bare : bare.slice(0, pathAt);
  const path = pathAt === -1 ? "" : bare.slice(pathAt);
  const hostRoom = columns - path.length - ELLIPSIS.length;
  if (hostRoom < 2) return ELLIPSIS + path;
  const head = Math.ceil(hostRoom / 2);
  return host.slice(0, head) + ELLIPSIS + host.slice(host.length - (hostRoom - head)) + path;
}
