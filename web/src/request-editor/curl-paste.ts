import { importCurl, isCurlCommand, type RequestPayload, thrownMessage } from "@velorn/shared";

/** The parts of a request that a pasted cURL command replaces; name, description and scripts stay. */
const REPLACED = ["method", "url", "params", "pathVariables", "headers", "body", "auth", "settings"] as const;

export type CurlPaste =
  | { kind: "plain" }
  | { kind: "imported"; request: RequestPayload }
  | { kind: "failed"; message: string };

/** What pasting the text into the URL field does to the request. */
export function pasteIntoUrl(request: RequestPayload, text: string): CurlPaste {
  if (!isCurlCommand(text)) return { kind: "plain" };
  let imported: RequestPayload | undefined;
  try {
    const first = importCurl(text).items[0];
    imported = first?.type === "request" ? (first.payload as RequestPayload) : undefined;
  } catch (error) {
    return { kind: "failed", message: thrownMessage(error, "That cURL command could not be read") };
  }
  if (!imported) return { kind: "plain" };
  const next = { ...request };
  for (const field of REPLACED) Object.assign(next, { [field]: imported[field] });
  return { kind: "imported", request: next };
}
