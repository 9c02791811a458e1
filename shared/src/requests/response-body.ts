// Reading response bodies: text in its charset or binary, and the language of a text body.
import { base64ToBytes } from "../crypto/base64";
import type { HttpHeader } from "./http-records";

export type DecodedBody = { kind: "text"; text: string; charset: string } | { kind: "binary"; size: number };

export type BodyLanguage = "json" | "html" | "xml" | "javascript" | "text";

function contentTypeOf(headers: readonly HttpHeader[]): string {
  return headers.find((header) => header.name.toLowerCase() === "content-type")?.value ?? "";
}

/** The `charset=` parameter, unquoted and lower-cased; "utf-8" when absent. */
function charsetOf(contentType: string): string {
  const start = contentType.toLowerCase().indexOf("charset=");
  if (start === -1) return "utf-8";
  const value = contentType.slice(start + "charset=".length).split(";")[0]!.trim();
  return value.replace(/^"(.*)"$/, "$1").toLowerCase();
}

const TEXT_TYPE_MARKERS = ["json", "xml", "javascript", "html", "application/x-www-form-urlencoded"];

function isTextType(contentType: string): boolean {
  const type = contentType.toLowerCase();
  return type.startsWith("text/") || TEXT_TYPE_MARKERS.some((marker) => type.includes(marker));
}

// windows-1252 differs from ISO-8859-1 in 0x80-0x9F. Some engines' decoders (Node 20's among them)
// give those bytes as the C1 controls of ISO-8859-1, so they are mapped here; the five bytes that
// windows-1252 leaves undefined map to themselves, as the Encoding Standard says.
const WINDOWS_1252_HIGH = "€\x81‚ƒ„…†‡ˆ‰Š‹Œ\x8DŽ\x8F\x90‘’“”•–—˜™š›œ\x9DžŸ";
const C1_CONTROL = /[\x80-\x9F]/g;

type Decoder = InstanceType<typeof TextDecoder>;

function decode(decoder: Decoder, bytes: Uint8Array): string {
  const text = decoder.decode(bytes);
  if (decoder.encoding !== "windows-1252") return text;
  return text.replace(C1_CONTROL, (control: string) => WINDOWS_1252_HIGH[control.charCodeAt(0) - 0x80]!);
}

/** The decoder for a WHATWG encoding label; UTF-8 for an unknown one. */
function decoderFor(label: string): { decoder: Decoder; charset: string } {
  try {
    return { decoder: new TextDecoder(label), charset: label };
  } catch {
    return { decoder: new TextDecoder("utf-8"), charset: "utf-8" };
  }
}

export function decodeResponseBody(bodyBase64: string, headers: readonly HttpHeader[]): DecodedBody {
  const bytes = base64ToBytes(bodyBase64);
  const contentType = contentTypeOf(headers);
  if (contentType !== "") {
    if (!isTextType(contentType)) return { kind: "binary", size: bytes.length };
    const { decoder, charset } = decoderFor(charsetOf(contentType));
    return { kind: "text", text: decode(decoder, bytes), charset };
  }
  try {
    const text = new TextDecoder("utf-8", { fatal: true }).decode(bytes);
    if (!text.includes("\0")) return { kind: "text", text, charset: "utf-8" };
  } catch {
    // not UTF-8: binary
  }
  return { kind: "binary", size: bytes.length };
}

function parsesAsJson(text: string): boolean {
  try {
    JSON.parse(text);
    return true;
  } catch {
    return false;
  }
}

export function detectBodyLanguage(headers: readonly HttpHeader[], text: string): BodyLanguage {
  const type = contentTypeOf(headers).toLowerCase();
  for (const language of ["json", "html", "xml", "javascript"] as const) {
    if (type.includes(language)) return language;
  }
  const start = text.trimStart();
  if ((start.startsWith("{") || start.startsWith("[")) && parsesAsJson(start)) return "json";
  if (start.startsWith("<")) return /^<(!doctype html|html)/i.test(start) ? "html" : "xml";
  return "text";
}
