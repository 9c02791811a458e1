/**
 * The address a link in shared text may open in the system browser: only http and https (in any
 * case), written out in normal form; null for every other scheme and for relative targets, which
 * have no meaning inside the app.
 */
export function openableLink(href: string): string | null {
  let url: URL;
  try {
    url = new URL(href);
  } catch {
    return null;
  }
  return url.protocol === "http:" || url.protocol === "https:" ? url.href : null;
}
