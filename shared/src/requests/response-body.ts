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

/** The decoder's text with windows-1252's own characters for the C1 controls; one unit for one. */
function asDecoded(decoder: Decoder, text: string): string {
  if (decoder.encoding !== "windows-1252") return text;
  return text.replace(C1_CONTROL, (control: string) => WINDOWS_1252_HIGH[control.charCodeAt(0) - 0x80]!);
}

function decode(decoder: Decoder, bytes: Uint8Array): string {
  return asDecoded(decoder, decoder.decode(bytes));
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

/**
 * The first `length` characters of `text`, in storage of their own. Engines let a slice share the
 * storage of the whole text, so a short start kept for long (the preview of a 50 MB body) would keep
 * all of the body alive; the slice joined to one more character and cut from it again is a copy.
 */
export function detachedStart(text: string, length: number): string {
  if (text.length <= length) return text;
  return ` ${text.slice(0, length)}`.slice(1);
}

// A multiple of 4, so every piece of a padded base64 text is one on its own.
const BASE64_PIECE = 4 * 65_536;

/** The bytes of a base64 text, a piece at a time. */
function* base64Pieces(bodyBase64: string): Generator<Uint8Array> {
  for (let start = 0; start < bodyBase64.length; start += BASE64_PIECE) {
    yield base64ToBytes(bodyBase64.slice(start, start + BASE64_PIECE));
  }
}

function base64ByteLength(bodyBase64: string): number {
  const padding = bodyBase64.endsWith("==") ? 2 : bodyBase64.endsWith("=") ? 1 : 0;
  return Math.floor((bodyBase64.length * 3) / 4) - padding;
}

/**
 * `decodeResponseBody` for a view that keeps only the first `limit` characters of a text body. The
 * body is judged text or binary exactly as there, from all of its bytes when its type is not
 * declared, but only as much of it is decoded into text as the kept characters need: a record of a
 * 50 MB body need not build a 50 MB string to keep 64 KB of it.
 */
export function decodeResponseBodyStart(bodyBase64: string, headers: readonly HttpHeader[], limit: number): DecodedBody {
  const contentType = contentTypeOf(headers);
  if (contentType !== "") {
    if (!isTextType(contentType)) return { kind: "binary", size: base64ByteLength(bodyBase64) };
    const { decoder, charset } = decoderFor(charsetOf(contentType));
    let text = "";
    for (const bytes of base64Pieces(bodyBase64)) {
      text += decoder.decode(bytes, { stream: true });
      if (text.length >= limit) return { kind: "text", text: asDecoded(decoder, text.slice(0, limit)), charset };
    }
    text += decoder.decode();
    return { kind: "text", text: asDecoded(decoder, text.slice(0, limit)), charset };
  }
  // Undeclared: text only when every byte is UTF-8 and none is NUL, as the response view judges it.
  const decoder = new TextDecoder("utf-8", { fatal: true });
  const binary: DecodedBody = { kind: "binary", size: base64ByteLength(bodyBase64) };
  let kept = "";
  try {
    const keep = (piece: string) => {
      if (piece.includes("\0")) return false;
      if (kept.length < limit) kept += piece;
      return true;
    };
    for (const bytes of base64Pieces(bodyBase64)) if (!keep(decoder.decode(bytes, { stream: true }))) return binary;
    if (!keep(decoder.decode())) return binary;
  } catch {
    return binary;
  }
  return { kind: "text", text: kept.slice(0, limit), charset: "utf-8" };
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
