import { describe, expect, it, vi } from "vitest";
import { decodeResponseBody, decodeResponseBodyStart, detachedStart, detectBodyLanguage } from "./response-body";
import { heapText, largestStringHeld } from "./testing/strings-held";

const b64 = (bytes: number[] | string) =>
  Buffer.from(typeof bytes === "string" ? Buffer.from(bytes, "utf8") : Uint8Array.from(bytes)).toString("base64");
const typed = (value: string) => [{ name: "content-type", value }];

describe("decodeResponseBody", () => {
  it.each([
    ["UTF-8 with a byte-order mark", [0xef, 0xbb, 0xbf, 0x68, 0xc3, 0xa9], typed("text/plain"), { kind: "text", text: "hé", charset: "utf-8" }],
    ["Latin-1, quoted and upper-case, as windows-1252", [0x63, 0x61, 0x66, 0xe9, 0x80], [{ name: "Content-Type", value: 'text/html; Charset="ISO-8859-1"; x=y' }], { kind: "text", text: "café€", charset: "iso-8859-1" }],
    ["Shift_JIS", [0x93, 0xfa, 0x96, 0x7b], typed("application/json;charset=Shift_JIS"), { kind: "text", text: "日本", charset: "shift_jis" }],
    ["invalid UTF-8 bytes", [0x61, 0xff, 0xc3], typed("application/xml"), { kind: "text", text: "a\uFFFD\uFFFD", charset: "utf-8" }],
    ["an unknown charset as UTF-8", [0xc3, 0xa9], typed("text/plain; charset=klingon"), { kind: "text", text: "é", charset: "utf-8" }],
    ["form text", [0x61, 0x3d, 0x31], typed("application/x-www-form-urlencoded"), { kind: "text", text: "a=1", charset: "utf-8" }],
    ["xhtml", [0x3c, 0x70, 0x3e], typed("application/xhtml+xml"), { kind: "text", text: "<p>", charset: "utf-8" }],
    ["a binary type", [0x89, 0x50, 0x4e, 0x47], typed("image/png"), { kind: "binary", size: 4 }],
    ["no type, valid UTF-8", [0x7b, 0x7d], [], { kind: "text", text: "{}", charset: "utf-8" }],
    ["no type, a NUL byte", [0x00, 0x61], [], { kind: "binary", size: 2 }],
    ["an empty type, invalid UTF-8", [0xff], typed(""), { kind: "binary", size: 1 }],
  ] as const)("reads %s", (_name, bytes, headers, decoded) => {
    expect(decodeResponseBody(b64([...bytes]), headers)).toEqual(decoded);
  });

  it("takes the first Content-Type header", () => {
    const headers = [{ name: "Content-Type", value: "image/png" }, { name: "content-type", value: "text/plain" }];
    expect(decodeResponseBody(b64("abc"), headers)).toEqual({ kind: "binary", size: 3 });
  });
});

describe("decodeResponseBodyStart", () => {
  const LIMIT = 65_536;
  const PIECE_BYTES = 3 * 65_536;
  const repeat = (unit: number[], bytes: number) => Array.from({ length: Math.ceil(bytes / unit.length) }, () => unit).flat();
  // "€" is three bytes: pieces of the base64 text end inside one; "😀" is two units at the limit.
  const euros = repeat([0xe2, 0x82, 0xac], PIECE_BYTES + 7);
  const atLimit = [...repeat([0x61], LIMIT - 1), 0xf0, 0x9f, 0x98, 0x80, 0x62];

  it.each([
    ["a short declared text", [0x63, 0x61, 0x66, 0xe9, 0x80], typed("text/plain; charset=windows-1252")],
    ["a long JSON body cut inside its pieces", euros, typed("application/json")],
    ["a long windows-1252 body", repeat([0x61, 0x80, 0x9f], 3 * LIMIT), typed("text/plain; charset=windows-1252")],
    ["UTF-16 across pieces", repeat([0x3d, 0xd8, 0x00, 0xde], PIECE_BYTES + 2), typed("text/plain; charset=utf-16le")],
    ["a pair of surrogates at the limit", atLimit, typed("text/plain")],
    ["an undeclared text across pieces", euros, []],
    ["an undeclared body with a NUL past the kept part", [...euros, 0x00], []],
    ["an undeclared body with invalid UTF-8 past the kept part", [...euros, 0xff], []],
    ["an undeclared body ending in half a character", [...euros, 0xe2, 0x82], []],
    ["a binary type", euros, typed("image/png")],
    ["an empty body", [], []],
  ] as const)("keeps what decodeResponseBody keeps of %s", (_name, bytes, headers) => {
    const body = b64([...bytes]);
    const whole = decodeResponseBody(body, headers);
    const expected = whole.kind === "text" ? { ...whole, text: whole.text.slice(0, LIMIT) } : whole;
    expect(decodeResponseBodyStart(body, headers, LIMIT)).toEqual(expected);
  });

  it("decodes only as much of a declared text as the kept characters need", () => {
    const decoded = vi.spyOn(TextDecoder.prototype, "decode");
    const body = b64(repeat([0x61], 40 * LIMIT));
    const kept = decodeResponseBodyStart(body, typed("application/json"), LIMIT);

    expect(kept).toMatchObject({ kind: "text", text: "a".repeat(LIMIT) });
    const decodedBytes = decoded.mock.calls.reduce((sum, [bytes]) => sum + ((bytes as Uint8Array | undefined)?.length ?? 0), 0);
    expect(decodedBytes).toBeLessThanOrEqual(PIECE_BYTES);
  });
});

describe("detachedStart", () => {
  it.each([
    ["longer than the start", "abcdef", 3, "abc"],
    ["as long as the start", "abc", 3, "abc"],
    ["shorter than the start", "ab", 3, "ab"],
    ["empty", "", 3, ""],
  ])("keeps the start of a text %s", (_case, text, length, start) => {
    expect(detachedStart(text, length)).toBe(start);
  });

  it("keeps none of the rest of the text alive", async () => {
    const BODY_CHARS = 16_000_000;
    let body: string | null = heapText("A".repeat(BODY_CHARS));
    const start = detachedStart(body, 65_536);
    expect(await largestStringHeld()).toBeGreaterThanOrEqual(BODY_CHARS);
    body = null;

    expect(await largestStringHeld()).toBeLessThan(BODY_CHARS / 2);
    expect(start).toBe("A".repeat(65_536));
  });
});

describe("detectBodyLanguage", () => {
  it.each([
    ["application/vnd.api+json", "<html>", "json"],
    ["application/xhtml+xml", "{}", "html"],
    ["text/xml", "", "xml"],
    ["text/javascript", "[1]", "javascript"],
    ["", "  \n[1, 2]", "json"],
    ["text/plain", '{"broken": ', "text"],
    ["", "<!DOCTYPE html><p>", "html"],
    ["", "\t<HTML lang=en>", "html"],
    ["", "<?xml version='1.0'?><a/>", "xml"],
    ["", "plain", "text"],
  ])("type %j and body %j -> %s", (type, text, language) => {
    expect(detectBodyLanguage(type ? typed(type) : [], text)).toBe(language);
  });
});
