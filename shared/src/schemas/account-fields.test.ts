import { describe, expect, it } from "vitest";
import type { z } from "zod";
import { Email, FirstName, LastName, OtpCode, RecoveryCode, TotpCode, Username } from "./account-fields";

type Outcome = { value: unknown } | { message: string | undefined };

function outcome(schema: z.ZodType, input: unknown): Outcome {
  const result = schema.safeParse(input);
  return result.success ? { value: result.data } : { message: result.error.issues[0]?.message };
}

describe("account fields", () => {
  it.each([
    ["Email", Email, "  Ada.Lovelace+api@Example.ORG ", { value: "ada.lovelace+api@example.org" }],
    ["Email", Email, "o'brien@mail.example.co.uk", { value: "o'brien@mail.example.co.uk" }],
    ["Email", Email, "no-at-sign.example.org", { message: "Enter a valid email address" }],
    ["Email", Email, "dot.@example.org", { message: "Enter a valid email address" }],
    ["Email", Email, "ada@example", { message: "Enter a valid email address" }],
    ["Email", Email, "ada@-example.org", { message: "Enter a valid email address" }],
    ["Email", Email, "a".repeat(250) + "@x.io", { message: expect.not.stringMatching(/valid email/) }],
    ["FirstName", FirstName, "  Ada ", { value: "Ada" }],
    ["FirstName", FirstName, "   ", { message: "Enter your first name" }],
    ["FirstName", FirstName, "n".repeat(51), { message: expect.any(String) }],
    ["LastName", LastName, "  ", { value: "" }],
    ["LastName", LastName, "l".repeat(51), { message: expect.any(String) }],
    ["Username", Username, "  Ada_Lovelace.1 ", { value: "ada_lovelace.1" }],
    ["Username", Username, "ab", { message: "Username must be at least 3 characters" }],
    ["Username", Username, "a".repeat(31), { message: "Username must be at most 30 characters" }],
    ["Username", Username, "1abc", { message: "Must start with a letter" }],
    ["Username", Username, "_abc", { message: "Must start with a letter" }],
    ["Username", Username, "ab-c", { message: "Use only letters, numbers, _ and ." }],
    ["Username", Username, "a..b", { message: "Can't contain two dots in a row" }],
    ["Username", Username, "abc.", { message: "Can't end with a dot" }],
    ["Username", Username, " ROOT ", { message: "This username is reserved" }],
    ["Username", Username, "velorn", { message: "This username is reserved" }],
    ["OtpCode", OtpCode, "012345", { value: "012345" }],
    ["OtpCode", OtpCode, "12345", { message: "Enter the 6-digit code" }],
    ["OtpCode", OtpCode, " 123456", { message: "Enter the 6-digit code" }],
    ["TotpCode", TotpCode, "12a456", { message: "Enter the 6-digit code" }],
    ["RecoveryCode", RecoveryCode, " ABCD-2345 ", { value: "abcd-2345" }],
    ["RecoveryCode", RecoveryCode, "abcd-1234", { message: "Enter a recovery code like abcd-efgh" }],
    ["RecoveryCode", RecoveryCode, "abcdefgh", { message: "Enter a recovery code like abcd-efgh" }],
  ])("%s %j", (_field, schema: z.ZodType, input, expected) => {
    expect(outcome(schema, input)).toEqual(expected);
  });
});
