// A response body made ready to show: decoded once, and for bodies of ordinary size also laid out
// in its language. Pure, so that it runs in the body worker and, without workers, on the page.
import {
  decodeResponseBody,
  detectBodyLanguage,
  FORMAT_OUTPUT_LIMIT,
  formatJson,
  formatXml,
  TOO_LARGE_TO_FORMAT,
  type BodyLanguage,
  type FormatResult,
  type HttpResponse,
} from "@velorn/shared";
import { LARGE_RESPONSE_BYTES } from "./response-media";

export type BodyInput = Pick<HttpResponse, "bodyBase64" | "headers" | "bodySize">;

export type PreparedBody =
  | { kind: "binary"; size: number }
  | {
      kind: "text";
      text: string;
      /** The Pretty view; absent for a large body, which is only ever shown as received. */
      pretty?: {
        language: BodyLanguage;
        /** The laid-out text; null when it is the text as received (not JSON or XML, or not well-formed). */
        formatted: string | null;
        /** True when formatting gave up (its output too large, or the text nested too deeply). */
        tooLarge?: true;
      };
    };

function format(language: BodyLanguage, text: string, limit: number): FormatResult {
  try {
    return language === "json" ? formatJson(text, limit) : language === "xml" ? formatXml(text, limit) : null;
  } catch {
    // A formatter that fails on a hostile text still leaves the text to show as received.
    return TOO_LARGE_TO_FORMAT;
  }
}

function layout(language: BodyLanguage, text: string, limit: number): NonNullable<Extract<PreparedBody, { kind: "text" }>["pretty"]> {
  const formatted = format(language, text, limit);
  if (formatted === TOO_LARGE_TO_FORMAT) return { language, formatted: null, tooLarge: true };
  return { language, formatted: formatted === text ? null : formatted };
}

/** `layoutLimit`: the most characters the laid-out text may have before formatting gives up. */
export function prepareBody({ bodyBase64, headers, bodySize }: BodyInput, layoutLimit = FORMAT_OUTPUT_LIMIT): PreparedBody {
  const decoded = decodeResponseBody(bodyBase64, headers);
  if (decoded.kind === "binary") return decoded;
  if (bodySize > LARGE_RESPONSE_BYTES) return { kind: "text", text: decoded.text };
  const language = detectBodyLanguage(headers, decoded.text);
  return { kind: "text", text: decoded.text, pretty: layout(language, decoded.text, layoutLimit) };
}

/** The text of the Pretty view. */
export const prettyText = (body: Extract<PreparedBody, { kind: "text" }>) => body.pretty?.formatted ?? body.text;
