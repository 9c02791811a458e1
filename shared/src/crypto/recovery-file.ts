export const RECOVERY_FILE_NAME = "Velorn-Recovery-Key.txt";

/** Text of the file the user keeps their Recovery Key in. */
export function recoveryFile(words: readonly string[]): string {
  return [
    "Velorn — Recovery Key",
    "",
    "Keep this file somewhere safe. Anyone with these words and your account can read your data.",
    "",
    ...words.map((word, index) => `${String(index + 1).padStart(2, " ")}. ${word}`),
    "",
  ].join("\n");
}
