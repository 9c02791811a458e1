import { z } from "zod";
import { Email } from "./account-fields";
import { EntityId, IsoDateTime, utf16Length } from "./fields";
import { PasskeyDeviceType } from "./server-enums";
import { DeviceInfo } from "./user-records";

export const PasskeyName = z.string().trim().check(utf16Length({ min: 1, max: 80 }));

/** WebAuthn options and responses, passed between the server and the authenticator unchecked. */
export const WebAuthnJson = z.record(z.string(), z.unknown());

export const PasskeyOptionsResponse = z.object({ challengeId: EntityId, options: WebAuthnJson });
export type PasskeyOptionsResponse = z.infer<typeof PasskeyOptionsResponse>;

export const PasskeyLoginOptionsRequest = z.object({ email: Email.optional() });
export type PasskeyLoginOptionsRequest = z.infer<typeof PasskeyLoginOptionsRequest>;

export const PasskeyLoginVerifyRequest = z.object({
  challengeId: EntityId,
  response: WebAuthnJson,
  device: DeviceInfo,
});
export type PasskeyLoginVerifyRequest = z.infer<typeof PasskeyLoginVerifyRequest>;

export const PasskeyRegisterVerifyRequest = z.object({
  challengeId: EntityId,
  response: WebAuthnJson,
  name: PasskeyName,
});
export type PasskeyRegisterVerifyRequest = z.infer<typeof PasskeyRegisterVerifyRequest>;

export const PasskeyRenameRequest = z.object({ name: PasskeyName });
export type PasskeyRenameRequest = z.infer<typeof PasskeyRenameRequest>;

export const PasskeyDto = z.object({
  id: EntityId,
  name: z.string(),
  deviceType: PasskeyDeviceType,
  /** Synced by the user's password manager or platform. */
  backedUp: z.boolean(),
  createdAt: IsoDateTime,
  /** null until first used. */
  lastUsedAt: IsoDateTime.nullable(),
});
export type PasskeyDto = z.infer<typeof PasskeyDto>;

export const PasskeyListResponse = z.object({ passkeys: z.array(PasskeyDto) });
export type PasskeyListResponse = z.infer<typeof PasskeyListResponse>;
