import type { SessionDto, UserDto } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { sampleUser } from "../../test/sample-user";
import {
  addPasskeyPageUrl,
  formatShortDate,
  isSecondFactorCode,
  orderSessions,
  profileChanges,
  recoveryCodesFileText,
  revokeOthersMessage,
  sessionDetails,
} from "./account-settings";

function session(id: string, overrides: Partial<SessionDto> & { platform?: SessionDto["device"]["platform"] } = {}): SessionDto {
  const { platform = "linux", ...rest } = overrides;
  return {
    id,
    device: { id: `device-${id}`, name: `Device ${id}`, appVersion: "0.11.4", platform },
    web: false,
    createdAt: "2026-03-01T10:00:00.000Z",
    lastUsedAt: "2026-03-02T10:00:00.000Z",
    current: false,
    ...rest,
  };
}

describe("the profile's change set", () => {
  const user: UserDto = sampleUser({ firstName: "Ada", lastName: "Lovelace", username: "ada" });
  it.each([
    { name: "only the last name emptied", draft: { firstName: "Ada", lastName: "", username: "ada" }, sent: { lastName: "" } },
    { name: "blanks around unchanged names", draft: { firstName: " Ada ", lastName: "Lovelace ", username: " ada" }, sent: {} },
    { name: "the username in other letter case", draft: { firstName: "Ada", lastName: "Lovelace", username: "ADA" }, sent: {} },
    {
      name: "every name changed",
      draft: { firstName: " Augusta ", lastName: "King", username: " Countess " },
      sent: { firstName: "Augusta", lastName: "King", username: "countess" },
    },
  ])("with $name sends $sent", ({ draft, sent }) => {
    expect(profileChanges(user, draft)).toEqual(sent);
  });
});

describe("the code prompt's codes", () => {
  it.each([
    ["123456", true],
    [" 654321 ", true],
    ["abcd-efgh", true],
    ["ABCD-EF27", true],
    ["abcd-efg1", false],
    ["abcdefgh", false],
    ["12345", false],
    ["1234567", false],
  ])("%j is accepted: %s", (typed, accepted) => {
    expect(isSecondFactorCode(typed)).toBe(accepted);
  });
});

describe("the recovery-code file", () => {
  it("holds the heading, the reminder, a blank line and one code a line, each ending in a line feed", () => {
    expect(recoveryCodesFileText(["aaaa-bbbb", "cccc-dddd"])).toBe("Velorn recovery codes\nEach code works once.\n\naaaa-bbbb\ncccc-dddd\n");
  });
});

describe("sessions", () => {
  it("puts this device first, then the most recently used", () => {
    const ordered = orderSessions([
      session("old", { lastUsedAt: "2026-01-01T00:00:00.000Z" }),
      session("new", { lastUsedAt: "2026-05-01T00:00:00.000Z" }),
      session("here", { current: true, lastUsedAt: "2025-01-01T00:00:00.000Z" }),
      session("mid", { lastUsedAt: "2026-03-01T00:00:00.000Z" }),
    ]);
    expect(ordered.map((entry) => entry.id)).toEqual(["here", "new", "mid", "old"]);
  });

  it.each([
    { platform: "linux" as const, starts: "Linux · v0.11.4 · Last active " },
    { platform: "macos" as const, starts: "macOS · v0.11.4 · Last active " },
    { platform: "web" as const, starts: "Browser · Last active " },
  ])("describe a $platform session by its platform, version where it has one, and dates", ({ platform, starts }) => {
    const line = sessionDetails(session("x", { platform }));
    expect(line.startsWith(starts)).toBe(true);
    expect(line).toBe(`${starts}${formatShortDate("2026-03-02T10:00:00.000Z")} · Signed in ${formatShortDate("2026-03-01T10:00:00.000Z")}`);
  });

  it.each([
    [1, "1 other session will be signed out. This device stays signed in."],
    [3, "3 other sessions will be signed out. This device stays signed in."],
  ])("count %i other sessions in the confirmation", (n, message) => {
    expect(revokeOthersMessage(n)).toBe(message);
  });
});

describe("dates and pages", () => {
  it("show an absent date as Never and a date with its year", () => {
    expect(formatShortDate(null)).toBe("Never");
    expect(formatShortDate("2026-03-02T10:00:00.000Z")).toContain("2026");
  });

  it("send the hand-off code to the passkey page percent-encoded", () => {
    const url = new URL(addPasskeyPageUrl("a b&c/d"));
    expect(`${url.origin}${url.pathname}`).toBe(new URL("/auth/passkeys/new", API_BASE_URL).toString());
    expect(url.search).toBe("?handoff=a%20b%26c%2Fd");
  });
});
