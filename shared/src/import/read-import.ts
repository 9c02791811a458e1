import { detectImportFormat } from "./detect-format";
import type { DetectedImport, ImportFormat, ImportResult } from "./import-result";
import { runImport } from "./run-import";
import { thrownMessage } from "../errors/thrown-message";

/** What one import text gives, failures included as values so the answer can cross a worker. */
export type ImportReading =
  | { state: "ready"; format: ImportFormat; result: ImportResult }
  | { state: "locked"; detected: DetectedImport }
  | { state: "error"; message: string };

/** Detects and imports one text; a sealed export waits locked for its passphrase. */
export function readImport(text: string): ImportReading {
  try {
    const detected = detectImportFormat(text);
    if (detected.format === "native-encrypted") return { state: "locked", detected };
    return { state: "ready", format: detected.format, result: runImport(detected) };
  } catch (error) {
    return { state: "error", message: thrownMessage(error) };
  }
}
