import { describe, expect, it } from "vitest";
import { signJwt, verifyJwt } from "./jwt";
import { hashPassword, verifyPassword } from "./passwords";
import { passwordIssues } from "./password-policy";
import { base32Decode, base32Encode, matchTotp, totpCodeAt, totpStep } from "./totp";

// The shared secret of the published TOTP test vectors, "12345678901234567890" in ASCII.
const RFC_SECRET = base32Encode(Buffer.from("12345678901234567890", "ascii"));

describe("TOTP", () => {
  it.each([
    [59, "287082"],
    [1_111_111_109, "081804"],
    [1_111_111_111, "050471"],
    [1_234_567_890, "005924"],
    [2_000_000_000, "279037"],
    [20_000_000_000, "353130"],
  ])("gives the published HMAC-SHA1 code at %i s (last six digits)", (seconds, code) => {
    expect(totpCodeAt(RFC_SECRET, totpStep(seconds * 1000))).toBe(code);
  });

  it("accepts one step of drift either way and never the same step twice", () => {
    const now = 1_234_567_890_000;
    const step = totpStep(now);
    expect(matchTotp(RFC_SECRET, totpCodeAt(RFC_SECRET, step - 1), now, null)).toBe(step - 1);
    expect(matchTotp(RFC_SECRET, totpCodeAt(RFC_SECRET, step + 1), now, null)).toBe(step + 1);
    expect(matchTotp(RFC_SECRET, totpCodeAt(RFC_SECRET, step - 2), now, null)).toBeNull();
    expect(matchTotp(RFC_SECRET, totpCodeAt(RFC_SECRET, step), now, step)).toBeNull();
  });

  it("round-trips base32 of every length", () => {
    for (let length = 0; length <= 21; length++) {
      const bytes = Buffer.from(Array.from({ length }, (_, index) => (index * 37 + 11) % 256));
      expect(base32Decode(base32Encode(bytes))).toEqual(bytes);
    }
    expect(base32Encode(Buffer.from("foobar"))).toBe("MZXW6YTBOI");
  });
});

describe("access tokens", () => {
  const secret = Buffer.alloc(32, 7);
  const claims = { sub: "user", sid: "session", ae: 0, iat: 1, exp: 2 };

  it("verifies its own signature and refuses any change", () => {
    const token = signJwt(claims, secret);
    expect(verifyJwt(token, secret)).toEqual(claims);
    const [header, payload, signature] = token.split(".");
    const forged = Buffer.from(JSON.stringify({ ...claims, sub: "admin" })).toString("base64url");
    for (const bad of [`${header}.${forged}.${signature}`, `${header}.${payload}.${signature}x`, `${header}.${payload}`, "not a token"]) {
      expect(verifyJwt(bad, secret)).toBeNull();
    }
    expect(verifyJwt(token, Buffer.alloc(32, 8))).toBeNull();
  });

  it("takes the signature only as the exact text it writes, not other spellings of the same bytes", () => {
    const token = signJwt(claims, secret);
    const [header, payload, signature] = token.split(".") as [string, string, string];
    const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    // 32 bytes take 43 characters; the last one carries two bits that decoders ignore.
    const last = alphabet.indexOf(signature.at(-1)!);
    const spareBits = signature.slice(0, -1) + alphabet[last ^ 1];
    const spellings = [`${signature}=`, signature.replaceAll("-", "+").replaceAll("_", "/") + "=", spareBits, ` ${signature}`];
    for (const spelling of spellings) {
      expect(Buffer.from(spelling, "base64url").equals(Buffer.from(signature, "base64url")), spelling).toBe(true);
      expect(verifyJwt(`${header}.${payload}.${spelling}`, secret), spelling).toBeNull();
    }
    // A signature with "-" or "_" spelled with "+" or "/": found by signing until one has them.
    for (let iat = 0; ; iat++) {
      const other = signJwt({ ...claims, iat }, secret).split(".") as [string, string, string];
      if (!/[-_]/.test(other[2])) continue;
      const plain = other[2].replaceAll("-", "+").replaceAll("_", "/");
      expect(verifyJwt(`${other[0]}.${other[1]}.${plain}`, secret)).toBeNull();
      expect(verifyJwt(other.join("."), secret)).toEqual({ ...claims, iat });
      break;
    }
  });
});

describe("passwords", () => {
  it("stores a salted slow hash that only the same password opens", async () => {
    const stored = await hashPassword("correct horse 42");
    expect(stored).toMatch(/^scrypt\$32768\$8\$1\$/);
    expect(stored).not.toContain("correct horse");
    expect(await hashPassword("correct horse 42")).not.toBe(stored);
    expect(await verifyPassword("correct horse 42", stored)).toBe(true);
    expect(await verifyPassword("correct horse 43", stored)).toBe(false);
    expect(await verifyPassword("correct horse 42", "md5$abc")).toBe(false);
  });

  it.each([
    ["abcdefg1", undefined, []],
    ["abcdefgh", undefined, ["digit"]],
    ["12345678", undefined, ["letter"]],
    ["é1234567", undefined, []],
    ["a1", undefined, ["min_length"]],
    [`a${"1".repeat(128)}`, undefined, ["max_length"]],
    [" Me1@Example.com ", "me1@example.com", ["not_email"]],
  ])("judges %j", (password, email, issues) => {
    expect(passwordIssues(password, email)).toEqual(issues);
  });
});
