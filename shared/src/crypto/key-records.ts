import { z } from "zod";
import { Base64Bytes } from "./base64-schema";

/** Byte lengths of the key material that crosses the wire. */
export const KEY_SIZES = {
  publicKey: 32,
  salt: 16,
  nonce: 24,
  wrappedPrivateKey: 48,
  recoveryKeyCheck: 32,
  sealedWorkspaceKey: 80,
} as const;

export const KDF_MEM_LIMIT_MIN = 67_108_864;
export const KDF_MEM_LIMIT_MAX = 1_073_741_824;
export const KDF_OPS_LIMIT_MIN = 3;
export const KDF_OPS_LIMIT_MAX = 10;

export const KdfParams = z.object({
  alg: z.literal("argon2id13"),
  salt: Base64Bytes(KEY_SIZES.salt),
  opsLimit: z.int().min(KDF_OPS_LIMIT_MIN).max(KDF_OPS_LIMIT_MAX),
  memLimit: z.int().min(KDF_MEM_LIMIT_MIN).max(KDF_MEM_LIMIT_MAX),
});
export type KdfParams = z.infer<typeof KdfParams>;

export const WrappedPrivateKey = z.object({
  nonce: Base64Bytes(KEY_SIZES.nonce),
  ciphertext: Base64Bytes(KEY_SIZES.wrappedPrivateKey),
});
export type WrappedPrivateKey = z.infer<typeof WrappedPrivateKey>;

export const SetUpKeysRequest = z.object({
  publicKey: Base64Bytes(KEY_SIZES.publicKey),
  kdf: KdfParams,
  privateKeyByPassphrase: WrappedPrivateKey,
  privateKeyByRecovery: WrappedPrivateKey,
  recoveryKeyCheck: Base64Bytes(KEY_SIZES.recoveryKeyCheck),
});
export type SetUpKeysRequest = z.infer<typeof SetUpKeysRequest>;

export const UserKeyRecordDto = SetUpKeysRequest.extend({
  keyVersion: z.int().min(1),
});
export type UserKeyRecordDto = z.infer<typeof UserKeyRecordDto>;

export const UpdatePassphraseRequest = SetUpKeysRequest.pick({ kdf: true, privateKeyByPassphrase: true });
export type UpdatePassphraseRequest = z.infer<typeof UpdatePassphraseRequest>;

export const UpdateRecoveryRequest = SetUpKeysRequest.pick({ privateKeyByRecovery: true, recoveryKeyCheck: true });
export type UpdateRecoveryRequest = z.infer<typeof UpdateRecoveryRequest>;
