import { describe, expect, it } from "vitest";
import { cryptoLib } from "./crypto-lib";
import { sealEnvelope } from "./envelope";
import { newKdfParams } from "./passphrase-key";
import { privateKeyMatches } from "./key-pair";

// This file never installs the library: every crypto path must refuse to run rather than misbehave.
describe("before initCrypto", () => {
  const calls: Array<[string, () => unknown]> = [
    ["cryptoLib", () => cryptoLib()],
    ["sealEnvelope", () => sealEnvelope(new Uint8Array(32), 1, "vn1|x", { a: 1 })],
    ["newKdfParams", () => newKdfParams()],
    ["privateKeyMatches", () => privateKeyMatches(new Uint8Array(32), "AAAA")],
  ];

  it.each(calls)("%s throws the set-up error", (_name, call) => {
    expect(call).toThrow(new Error("initCrypto(sodium) has not been called"));
  });
});
