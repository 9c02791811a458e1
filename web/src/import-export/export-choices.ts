import type { ExportFormatChoice, ExportTarget as BuildTarget } from "@velorn/shared";
import type { ExportTarget } from "../settings/dialogs-store";
import { countOf } from "./import-entries";

export const EXPORT_PASSPHRASE_MIN = 8;

export const EXPORT_TITLES: Readonly<Record<ExportTarget["kind"], string>> = {
  workspace: "Export workspace",
  environment: "Export environment",
  collection: "Export collection",
};

export const FORMAT_NOTES: Readonly<Record<ExportFormatChoice, string>> = {
  postman: "Opens in Postman. Scripts are converted to pm.*. Secret values are included as they are.",
  native: "Everything, exactly as it is here, for importing into Velorn.",
};

export const UNENCRYPTED_NOTE = "The file isn’t encrypted: anyone who has it can read its URLs, headers and variables.";
export const PASSPHRASE_HINT = "Needed to import the file. It isn’t stored anywhere and can’t be recovered.";

/** A workspace only exports in the own format; one item starts in the format that opens elsewhere. */
export const initialExportFormat = (target: ExportTarget): ExportFormatChoice => (target.kind === "workspace" ? "native" : "postman");

/** Why the passphrase cannot seal the file, or null; the length is checked before the match. */
export function exportPassphraseProblem(passphrase: string, confirmation: string): string | null {
  if (passphrase.length < EXPORT_PASSPHRASE_MIN) return "Use at least 8 characters.";
  if (passphrase !== confirmation) return "The passphrases don’t match.";
  return null;
}

/** The dialog's target in the shape the export builder takes; an item target without an item is none. */
export function buildTarget(target: ExportTarget): BuildTarget | null {
  if (target.kind === "workspace") return { kind: "workspace" };
  return target.itemId === undefined ? null : { kind: target.kind, itemId: target.itemId };
}

/** The toast after a save: unreadable items that were left out are said. */
export function exportedToast(skipped: number): { text: string; tone: "success" | "warning" } {
  if (skipped <= 0) return { text: "Exported", tone: "success" };
  return { text: `Exported (${countOf(skipped, "item")} that can’t be decrypted left out)`, tone: "warning" };
}
