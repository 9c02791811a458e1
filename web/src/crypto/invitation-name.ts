import { base64Codec, cryptoLib, EntityId, WorkspaceMeta } from "@velorn/shared";
import { bytesToJson, jsonToBytes } from "@velorn/shared/crypto/json-bytes";
import { z } from "zod";
import { decodeMemberPublicKey } from "./workspace-keys";

/**
 * What an invitation's sealed name holds. The workspace id is sealed with the name, so that a server
 * moving the field from one invitation to another cannot put one workspace's name on another's.
 */
const InvitationName = z.object({ use: z.literal("invitation-name"), workspaceId: EntityId, name: WorkspaceMeta.shape.name });

/** The workspace's name in an anonymous sealed box to the invitee's public key, bound to the workspace. */
export function sealInvitationName(workspaceId: string, name: string, inviteePublicKeyBase64: string): string {
  const content = InvitationName.parse({ use: "invitation-name", workspaceId, name });
  return base64Codec.encode(cryptoLib().crypto_box_seal(jsonToBytes(content), decodeMemberPublicKey(inviteePublicKeyBase64)));
}

/**
 * The name an invitation to `workspaceId` carries for the holder of these keys, or null: none was
 * sent, it was sealed to another key, it was made for another workspace, or it is not a name at all.
 * The server hands the field over unchecked, so nothing it holds may show as anything but no name.
 */
export function openInvitationName(sealed: string | undefined, workspaceId: string, own: { publicKey: string; privateKey: Uint8Array }): string | null {
  if (sealed === undefined) return null;
  try {
    const bytes = cryptoLib().crypto_box_seal_open(base64Codec.decode(sealed), base64Codec.decode(own.publicKey), own.privateKey);
    const content = InvitationName.safeParse(bytesToJson(bytes));
    return content.success && content.data.workspaceId === workspaceId ? content.data.name : null;
  } catch {
    return null;
  }
}
