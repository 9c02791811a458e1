import type { HiddenHeader, RequestPayload } from "@velorn/shared";

export const REQUEST_SECTIONS = ["params", "auth", "headers", "body", "scripts", "settings"] as const;
export type RequestSection = (typeof REQUEST_SECTIONS)[number];

export const sectionOf = (stored: string | undefined): RequestSection =>
  REQUEST_SECTIONS.includes(stored as RequestSection) ? (stored as RequestSection) : "params";

const filled = (rows: RequestPayload["params"]) => rows.filter((row) => row.enabled && (row.key !== "" || row.value !== "")).length;

/** The counts beside the Params and Headers tabs. */
export function sectionCounts(request: RequestPayload, hidden: readonly HiddenHeader[]): Partial<Record<RequestSection, number>> {
  return {
    params: filled(request.params) + request.pathVariables.length,
    headers: filled(request.headers) + hidden.length,
  };
}

/** Warnings about form-data belong to the Body panel; the Headers panel shows the rest. */
export function splitWarnings(warnings: readonly string[]): { body: string[]; headers: string[] } {
  return {
    body: warnings.filter((warning) => warning.includes("form-data")),
    headers: warnings.filter((warning) => !warning.includes("form-data")),
  };
}
