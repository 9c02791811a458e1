import type { UserDto } from "@velorn/shared";

/** A valid signed-in user record; tests change only what their case is about. */
export function sampleUser(overrides: Partial<UserDto> = {}): UserDto {
  return {
    id: "01890a5d-ac96-774b-bcce-b302099a8058",
    email: "ada@example.com",
    username: "ada",
    firstName: "Ada",
    lastName: "",
    status: "active",
    emailVerified: true,
    hasPassword: true,
    encryptionSetUp: false,
    preferences: { theme: "dark" },
    mfa: { totpEnabled: false, passkeyCount: 0 },
    createdAt: "2026-01-01T00:00:00.000Z",
    ...overrides,
  };
}
