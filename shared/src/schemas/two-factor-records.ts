import { z } from "zod";
import { OtpCode, RecoveryCode, TotpCode } from "./account-fields";
import { DeviceInfo } from "./user-records";

const secondFactor = { mfaToken: z.string(), device: DeviceInfo };

export const MfaVerifyRequest = z.discriminatedUnion("method", [
  z.object({ method: z.literal("totp"), code: TotpCode, ...secondFactor }),
  z.object({ method: z.literal("recovery_code"), code: RecoveryCode, ...secondFactor }),
  z.object({ method: z.literal("email"), code: OtpCode, ...secondFactor }),
]);
export type MfaVerifyRequest = z.infer<typeof MfaVerifyRequest>;

export const MfaEmailSendRequest = z.object({ mfaToken: z.string() });
export type MfaEmailSendRequest = z.infer<typeof MfaEmailSendRequest>;

export const TotpSetupResponse = z.object({
  /** The key to type into an authenticator app. */
  secret: z.string(),
  otpauthUrl: z.string(),
  /** An image data URL of the QR code. */
  qrDataUrl: z.string(),
});
export type TotpSetupResponse = z.infer<typeof TotpSetupResponse>;

export const TotpEnableRequest = z.object({ code: TotpCode });
export type TotpEnableRequest = z.infer<typeof TotpEnableRequest>;

/** Turning two-factor off or replacing the recovery codes takes either kind of code. */
export const MfaCodeRequest = z.object({ code: z.union([TotpCode, RecoveryCode]) });
export type MfaCodeRequest = z.infer<typeof MfaCodeRequest>;

export const RecoveryCodesResponse = z.object({ recoveryCodes: z.array(z.string()).length(10) });
export type RecoveryCodesResponse = z.infer<typeof RecoveryCodesResponse>;
