export const EXPORT_FILE_EXTENSION = ".velorn.json";
export const POSTMAN_COLLECTION_SUFFIX = ".postman_collection.json";
export const POSTMAN_ENVIRONMENT_SUFFIX = ".postman_environment.json";

const BASE_NAME_MAX = 100;
// Characters that no common file system accepts in a name, and control characters.
const UNSAFE_IN_FILE_NAMES = /[\\/:*?"<>|\p{Cc}]/gu;

/** A file name for an export: unsafe characters replaced, trimmed, shortened, never empty. */
export function exportFileName(baseName: string, suffix: string): string {
  const safe = baseName.replace(UNSAFE_IN_FILE_NAMES, "_").trim();
  // Counted in code points, so a name is never cut inside a character.
  const shortened = Array.from(safe).slice(0, BASE_NAME_MAX).join("");
  return (shortened || "export") + suffix;
}
