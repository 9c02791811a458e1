import { z } from "zod";
import { Email, FirstName, LastName, OtpCode, Password, Username } from "./account-fields";
import { boundedText } from "./fields";
import { MfaMethod, UsernameReason } from "./server-enums";
import { AuthTokens, DeviceInfo, SignInResponse } from "./user-records";

/** The password as typed at sign-in: not held to the rules for new passwords. */
export const TypedPassword = boundedText({ min: 1, max: 1_024 });

export const SignupRequest = z.object({
  email: Email,
  password: Password,
  username: Username,
  firstName: FirstName,
  lastName: LastName.default(""),
});
export type SignupRequest = z.infer<typeof SignupRequest>;

export const SignupResponse = z.object({
  email: z.string(),
  otpExpiresInSec: z.int(),
  resendAvailableInSec: z.int(),
});
export type SignupResponse = z.infer<typeof SignupResponse>;

export const VerifySignupRequest = z.object({
  email: Email,
  code: OtpCode,
  device: DeviceInfo,
  password: Password.optional(),
});
export type VerifySignupRequest = z.infer<typeof VerifySignupRequest>;

export const ResendOtpRequest = z.object({
  email: Email,
  purpose: z.enum(["signup", "password_reset"]),
});
export type ResendOtpRequest = z.infer<typeof ResendOtpRequest>;

/** Seconds until another code may be asked for. */
export const OtpCooldownResponse = z.object({ resendAvailableInSec: z.int() });
export type OtpCooldownResponse = z.infer<typeof OtpCooldownResponse>;

export const LoginRequest = z.object({
  email: Email,
  password: TypedPassword,
  device: DeviceInfo,
});
export type LoginRequest = z.infer<typeof LoginRequest>;

export const MfaChallengeResponse = z.object({
  mfaRequired: z.literal(true),
  mfaToken: z.string(),
  methods: z.array(MfaMethod),
});
export type MfaChallengeResponse = z.infer<typeof MfaChallengeResponse>;

/** A completed sign-in is tried first; only a reply that is not one is read as a challenge. */
export const LoginResponse = z.union([SignInResponse, MfaChallengeResponse]);
export type LoginResponse = z.infer<typeof LoginResponse>;

export const RefreshRequest = z.object({
  refreshToken: boundedText({ min: 1, max: 256 }),
  deviceId: boundedText({ min: 1, max: 64 }),
});
export type RefreshRequest = z.infer<typeof RefreshRequest>;

export const RefreshResponse = z.object({ tokens: AuthTokens });
export type RefreshResponse = z.infer<typeof RefreshResponse>;

export const ForgotPasswordRequest = z.object({ email: Email });
export type ForgotPasswordRequest = z.infer<typeof ForgotPasswordRequest>;

export const ResetPasswordRequest = z.object({
  email: Email,
  code: OtpCode,
  newPassword: Password,
});
export type ResetPasswordRequest = z.infer<typeof ResetPasswordRequest>;

/** Sent as the query key `username`. */
export const UsernameAvailabilityQuery = z.object({ username: boundedText({ max: 100 }) });
export type UsernameAvailabilityQuery = z.infer<typeof UsernameAvailabilityQuery>;

export const UsernameAvailabilityResponse = z.object({
  username: z.string(),
  available: z.boolean(),
  reason: UsernameReason.optional(),
});
export type UsernameAvailabilityResponse = z.infer<typeof UsernameAvailabilityResponse>;
