import { describe, expect, it } from "vitest";
import { isAcceptablePassphrase, passphraseRules } from "./passphrase-rules";

describe("passphrase rules", () => {
  it.each([
    { name: "11 characters", passphrase: "a".repeat(11), confirmation: "a".repeat(11), account: null, ok: false },
    { name: "12 matching characters", passphrase: "a".repeat(12), confirmation: "a".repeat(12), account: null, ok: true },
    { name: "257 characters", passphrase: "a".repeat(257), confirmation: "a".repeat(257), account: null, ok: false },
    { name: "256 characters", passphrase: "a".repeat(256), confirmation: "a".repeat(256), account: null, ok: true },
    { name: "the account password", passphrase: "Password12345", confirmation: "Password12345", account: "Password12345", ok: false },
    { name: "a differing confirmation", passphrase: "a".repeat(12), confirmation: "a".repeat(13), account: null, ok: false },
  ])("$name: acceptable $ok", ({ passphrase, confirmation, account, ok }) => {
    expect(isAcceptablePassphrase(passphrase, confirmation, account)).toBe(ok);
  });

  it("lists the password rule only when the account password is known", () => {
    expect(passphraseRules("a".repeat(12), "", "pw").map(({ id, ok }) => [id, ok])).toEqual([
      ["length", true],
      ["differs", true],
      ["match", false],
    ]);
    expect(passphraseRules("", "", null).map(({ id, ok }) => [id, ok])).toEqual([
      ["length", false],
      ["match", false],
    ]);
  });

  it("ticks no rule while the passphrase is empty, the password rule included", () => {
    expect(passphraseRules("", "", "pw").filter((rule) => rule.ok)).toEqual([]);
  });
});
