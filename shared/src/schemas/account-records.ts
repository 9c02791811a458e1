import { z } from "zod";
import { Email, FirstName, LastName, OtpCode, Password, Username } from "./account-fields";
import { EntityId, IsoDateTime } from "./fields";
import { Platform, ThemePreference } from "./server-enums";
import { TypedPassword } from "./sign-in-records";

export const SessionDto = z.object({
  id: EntityId,
  device: z.object({ id: z.string(), name: z.string(), appVersion: z.string(), platform: Platform }),
  /** A browser session. */
  web: z.boolean(),
  createdAt: IsoDateTime,
  lastUsedAt: IsoDateTime,
  /** The session of this client. */
  current: z.boolean(),
});
export type SessionDto = z.infer<typeof SessionDto>;

export const SessionListResponse = z.object({ sessions: z.array(SessionDto) });
export type SessionListResponse = z.infer<typeof SessionListResponse>;

export const DeviceDto = z.object({
  id: z.string(),
  name: z.string(),
  appVersion: z.string(),
  platform: Platform,
  lastSeenAt: IsoDateTime,
  current: z.boolean(),
});
export type DeviceDto = z.infer<typeof DeviceDto>;

export const DeviceListResponse = z.object({ devices: z.array(DeviceDto) });
export type DeviceListResponse = z.infer<typeof DeviceListResponse>;

export const UpdateMeRequest = z
  .object({
    firstName: FirstName.optional(),
    lastName: LastName.optional(),
    username: Username.optional(),
    preferences: z.object({ theme: ThemePreference.optional() }).optional(),
  })
  .refine(
    (change) =>
      change.firstName !== undefined ||
      change.lastName !== undefined ||
      change.username !== undefined ||
      change.preferences?.theme !== undefined,
    "Provide at least one field",
  );
export type UpdateMeRequest = z.infer<typeof UpdateMeRequest>;

export const ChangePasswordRequest = z.object({
  /** Absent while the account has no password yet. */
  currentPassword: TypedPassword.optional(),
  newPassword: Password,
});
export type ChangePasswordRequest = z.infer<typeof ChangePasswordRequest>;

export const ChangeEmailRequest = z.object({
  newEmail: Email,
  /** Absent when the account has no password. */
  password: TypedPassword.optional(),
});
export type ChangeEmailRequest = z.infer<typeof ChangeEmailRequest>;

export const ChangeEmailResponse = z.object({
  /** The address the code was sent to. */
  email: z.string(),
  otpExpiresInSec: z.int(),
  resendAvailableInSec: z.int(),
});
export type ChangeEmailResponse = z.infer<typeof ChangeEmailResponse>;

export const VerifyEmailChangeRequest = z.object({ code: OtpCode });
export type VerifyEmailChangeRequest = z.infer<typeof VerifyEmailChangeRequest>;

/** Confirmed by the password, or by an e-mailed code for accounts without one. */
export const DeleteAccountRequest = z
  .object({ password: TypedPassword.optional(), code: OtpCode.optional() })
  .refine(
    (request) => request.password !== undefined || request.code !== undefined,
    "Provide your password or the code we emailed you",
  );
export type DeleteAccountRequest = z.infer<typeof DeleteAccountRequest>;
