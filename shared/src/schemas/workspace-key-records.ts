import { z } from "zod";
import { Base64Bytes } from "../crypto/base64-schema";
import { KEY_SIZES } from "../crypto/key-records";
import { EntityId } from "./fields";

/** A workspace key in an anonymous sealed box to one member's public key. */
export const SealedWorkspaceKey = Base64Bytes(KEY_SIZES.sealedWorkspaceKey);

/** The creator's own copy of the first key of a new workspace. */
export const InitialKeyGrant = z.object({
  keyVersion: z.literal(1),
  sealedKey: SealedWorkspaceKey,
});
export type InitialKeyGrant = z.infer<typeof InitialKeyGrant>;

/** The caller's own sealed copies of a workspace's keys; the sealed text is not checked on the way in. */
export const WorkspaceKeysResponse = z.object({
  keys: z.array(z.object({ keyVersion: z.int().min(1), sealedKey: z.string() })),
});
export type WorkspaceKeysResponse = z.infer<typeof WorkspaceKeysResponse>;

/** Workspace keys sealed to members who joined and are waiting for them. */
export const GrantKeysRequest = z.object({
  grants: z
    .array(z.object({ userId: EntityId, keyVersion: z.int().min(1), sealedKey: SealedWorkspaceKey }))
    .min(1)
    .max(50),
});
export type GrantKeysRequest = z.infer<typeof GrantKeysRequest>;
