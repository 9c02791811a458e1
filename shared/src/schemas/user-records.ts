import { z } from "zod";
import { EntityId, IsoDateTime, utf16Length } from "./fields";
import { Platform, ThemePreference, UserStatus } from "./server-enums";

/** The signed-in user. */
export const UserDto = z.object({
  id: EntityId,
  email: z.string(),
  username: z.string(),
  firstName: z.string(),
  lastName: z.string(),
  status: UserStatus,
  emailVerified: z.boolean(),
  /** false for accounts that sign in only through an identity provider or a passkey. */
  hasPassword: z.boolean(),
  encryptionSetUp: z.boolean(),
  preferences: z.object({ theme: ThemePreference }),
  mfa: z.object({ totpEnabled: z.boolean(), passkeyCount: z.int() }),
  createdAt: IsoDateTime,
});
export type UserDto = z.infer<typeof UserDto>;

/** First and last name as the account menu shows them. */
export function displayName(user: Pick<UserDto, "firstName" | "lastName">): string {
  return `${user.firstName} ${user.lastName}`.trim();
}

export const AuthTokens = z.object({
  /** A JWT; the client reads its `exp` claim. */
  accessToken: z.string(),
  accessTokenExpiresAt: IsoDateTime,
  refreshToken: z.string(),
  refreshTokenExpiresAt: IsoDateTime,
});
export type AuthTokens = z.infer<typeof AuthTokens>;

/** The reply of every completed sign-in. */
export const SignInResponse = z.object({ user: UserDto, tokens: AuthTokens });
export type SignInResponse = z.infer<typeof SignInResponse>;

/** Sent with every sign-in. */
export const DeviceInfo = z.object({
  deviceId: EntityId,
  name: z.string().trim().check(utf16Length({ min: 1, max: 80 })),
  platform: Platform,
  appVersion: z.string().regex(/^\d+\.\d+\.\d+(?:[-+][0-9A-Za-z.-]+)?$/, "Invalid version"),
});
export type DeviceInfo = z.infer<typeof DeviceInfo>;
