import { describe, expect, it } from "vitest";
import { isEmailLike, isPasswordAcceptable, passwordIssues, usernameUsable, type UsernameStatus } from "./field-rules";
import { localUsernameStatus } from "./username-rules";

describe("username rules", () => {
  it.each([
    ["  Ada.Lovelace ", null],
    ["ab", "Username must be at least 3 characters"],
    ["a".repeat(31), "Username must be at most 30 characters"],
    ["1ada", "Must start with a letter"],
    ["ada-l", "Use only letters, numbers, _ and ."],
    ["ada..l", "Can't contain two dots in a row"],
    ["ada.", "Can't end with a dot"],
    ["admin", "This username is reserved"],
    ["ADMIN", "This username is reserved"],
    ["ada_1", null],
  ])("%j: %s", (typed, message) => {
    const status = localUsernameStatus(typed);
    // A name that passes every rule is left to the server.
    expect(status).toEqual(message === null ? null : { kind: "invalid", message });
  });

  it.each([
    ["", undefined, { kind: "empty" }],
    ["   ", undefined, { kind: "empty" }],
    [" Ada ", "ada", { kind: "unchanged" }],
  ])("%j with current %s is %j", (typed, current, status) => {
    expect(localUsernameStatus(typed, current)).toEqual(status);
  });

  it("lets a form go ahead only when the server may still accept the name", () => {
    const statuses: UsernameStatus[] = [
      { kind: "empty" },
      { kind: "unchanged" },
      { kind: "invalid", message: "x" },
      { kind: "checking" },
      { kind: "available" },
      { kind: "taken" },
      { kind: "reserved" },
      { kind: "unknown" },
    ];
    expect(statuses.filter(usernameUsable).map((status) => status.kind)).toEqual(["unchanged", "checking", "available", "unknown"]);
  });
});

describe("password strength", () => {
  it.each([
    ["abcdefgh", undefined, ["digit"]],
    ["abc1", undefined, ["min_length"]],
    ["12345678", undefined, ["letter"]],
    ["", undefined, ["min_length", "letter", "digit"]],
    ["ção12345", undefined, []],
    ["пароль12", undefined, []],
    [`a1${"x".repeat(127)}`, undefined, ["max_length"]],
    [" ADA1@Example.com ", "ada1@example.com", ["not_email"]],
    ["ada1@example.com", "  ", []],
  ])("%j (e-mail %j) breaks %j", (password, email, issues) => {
    expect(passwordIssues(password, email)).toEqual(issues);
    expect(isPasswordAcceptable(password, email)).toBe(issues.length === 0);
  });
});

describe("the sign-in forms' e-mail check", () => {
  it.each([
    ["ada@example.com", true],
    [" ada@example.com ", true],
    ["ada@example", false],
    ["ada example@x.io", false],
    ["ada@@x.io", false],
    ["@x.io", false],
  ])("%j passes: %s", (email, ok) => {
    expect(isEmailLike(email)).toBe(ok);
  });
});
