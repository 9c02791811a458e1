import { describe, expect, it } from "vitest";
import { Utf8Scratch } from "./json-bytes";

const bytesOf = (text: string) => Array.from(new TextEncoder().encode(text));

describe("Utf8Scratch", () => {
  it("hands out the text's UTF-8, nested calls and texts too long for the buffer their own bytes", () => {
    const scratch = new Utf8Scratch(32);
    const seen: number[][] = [];
    scratch.with("é😀", (outer) => {
      scratch.with("inner", (inner) => seen.push(Array.from(inner)));
      scratch.with("a text past the buffer", (long) => seen.push(Array.from(long)));
      seen.push(Array.from(outer));
    });
    expect(seen).toEqual([bytesOf("inner"), bytesOf("a text past the buffer"), bytesOf("é😀")]);
  });

  it("leaves no byte of the text behind, also when the use throws", () => {
    const scratch = new Utf8Scratch(64);
    let kept: Uint8Array | undefined;
    scratch.with("secret", (bytes) => (kept = bytes));
    expect(Array.from(kept!)).toEqual([0, 0, 0, 0, 0, 0]);
    expect(() =>
      scratch.with("token", (bytes) => {
        kept = bytes;
        throw new Error("refused");
      }),
    ).toThrow("refused");
    expect(Array.from(kept!)).toEqual([0, 0, 0, 0, 0]);
  });
});
