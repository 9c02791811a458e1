// The media type the engine sends for a file body or file part without one of its own: taken from
// the file's extension in the table the engine is built with.
import table from "./media-types.json";

const MEDIA_TYPES: Readonly<Record<string, string>> = table;
export const FALLBACK_MEDIA_TYPE = "application/octet-stream";

/**
 * The media type for the extension of `path` (the text after the last dot of its last "/" segment,
 * compared without regard to case), or "application/octet-stream". A segment whose only dot is its
 * first character (".bashrc") has no extension.
 */
export function mediaTypeForPath(path: string): string {
  const segment = path.slice(path.lastIndexOf("/") + 1);
  const dot = segment.lastIndexOf(".");
  if (dot <= 0) return FALLBACK_MEDIA_TYPE;
  const extension = segment.slice(dot + 1).replace(/[A-Z]/g, (letter) => letter.toLowerCase());
  return (Object.hasOwn(MEDIA_TYPES, extension) && MEDIA_TYPES[extension]) || FALLBACK_MEDIA_TYPE;
}
