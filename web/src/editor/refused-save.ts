// The sentence that says why a document was not saved: the first field over its bound, by name.
import { longerThan } from "@velorn/shared";
import type { z } from "zod";

const fieldName = (path: readonly PropertyKey[]) =>
  path.map((part) => (typeof part === "number" ? `row ${part + 1}` : String(part))).join(" › ") || "the document";

export function refusedSaveMessage(error: z.ZodError): string {
  const [issue] = error.issues;
  if (!issue) return "Not saved: the document is not valid.";
  const field = fieldName(issue.path);
  if (issue.code === "too_big" && typeof issue.maximum === "number") {
    return `Not saved: ${longerThan(field, issue.maximum)}.`;
  }
  return `Not saved: ${field} is not valid (${issue.message}).`;
}
