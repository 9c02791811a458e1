import { z } from "zod";
import { Base64Bytes } from "../crypto/base64-schema";
import { KEY_SIZES } from "../crypto/key-records";

/** A workspace key in an anonymous sealed box to one member's public key. */
export const SealedWorkspaceKey = Base64Bytes(KEY_SIZES.sealedWorkspaceKey);

/** The creator's own copy of the first key of a new workspace. */
export const InitialKeyGrant = z.object({
  keyVersion: z.literal(1),
  sealedKey: SealedWorkspaceKey,
});
export type InitialKeyGrant = z.infer<typeof InitialKeyGrant>;
