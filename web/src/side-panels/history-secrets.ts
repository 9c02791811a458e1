// The secrets of a history entry kept out of the tab it reopens as. The sealed entry holds the
// request as it was sent, but a reopened tab can be saved into a shared collection: a value that
// came from a secret variable goes back as that variable's reference, and any other credential is
// masked and named as left out.
import type { RequestBody } from "@velorn/shared";
import type { HistoryEntry } from "../platform/history-entry";
import { maskedCredential } from "../requests/console-entries";
import { MASK, replaceSecret } from "../requests/history-record";

const REFERENCE = /\{\{[^{}\n\r]+\}\}/;

type SentRequest = HistoryEntry["request"];

function concealedBody(body: RequestBody, conceal: (text: string) => string): RequestBody {
  switch (body.kind) {
    case "text":
      return { ...body, text: conceal(body.text) };
    case "urlencoded":
      return { ...body, fields: body.fields.map((field) => ({ ...field, value: conceal(field.value) })) };
    case "multipart":
      return { ...body, parts: body.parts.map((part) => (part.kind === "text" ? { ...part, value: conceal(part.value) } : part)) };
    default:
      return body;
  }
}

/** The entry's request with its secrets concealed, and a line naming where values were masked. */
export function concealedRequest(entry: HistoryEntry): { request: SentRequest; leftOut: string[] } {
  const { request } = entry;
  const maskedIn = new Set<string>();
  const concealIn = (place: string) => (text: string) => {
    let concealed = text;
    for (const { value, variable } of request.secrets ?? []) {
      const replaced = replaceSecret(concealed, value, variable === null ? MASK : `{{${variable}}}`);
      if (replaced !== concealed && variable === null) maskedIn.add(place);
      concealed = replaced;
    }
    return concealed;
  };
  const fromAuth = new Set((request.authHeaderNames ?? []).map((name) => name.toLowerCase()));
  const concealHeader = concealIn("headers");
  const headers = request.headers.map((header) => {
    const value = concealHeader(header.value);
    // Credentials the auth computed (Basic, a Digest answer, a typed token) have no variable to name.
    if (!fromAuth.has(header.name.toLowerCase()) || REFERENCE.test(value)) return { name: header.name, value };
    maskedIn.add("headers");
    return maskedCredential(header);
  });
  const concealed: SentRequest = { ...request, url: concealIn("URL")(request.url), headers, body: concealedBody(request.body, concealIn("body")) };
  const places = ["URL", "headers", "body"].filter((place) => maskedIn.has(place));
  if (places.length === 0) return { request: concealed, leftOut: [] };
  const listed = places.length === 1 ? places[0] : `${places.slice(0, -1).join(", ")} and ${places.at(-1)}`;
  const leftOut = [`Left out the credentials in the ${listed} of "${entry.name}": they show as ${MASK}; enter them again before sending.`];
  return { request: concealed, leftOut };
}
