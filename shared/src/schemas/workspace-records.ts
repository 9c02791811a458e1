import { z } from "zod";
import { Base64String } from "../crypto/base64-schema";
import { Envelope, UncappedEnvelope } from "../crypto/envelope-schema";
import { Email } from "./account-fields";
import { EntityId, IsoDateTime, utf16Length } from "./fields";
import { InvitableRole, InviteStatus, MemberStatus, WorkspaceRole } from "./server-enums";
import { InitialKeyGrant } from "./workspace-key-records";

export const WorkspaceDto = z.object({
  id: EntityId,
  /** The sealed `WorkspaceMeta`. */
  name: Envelope,
  ownerId: EntityId,
  /** The signed-in user's role. */
  role: WorkspaceRole,
  /** The signed-in user's membership. */
  memberStatus: MemberStatus,
  currentKeyVersion: z.int(),
  /** The workspace's latest item sequence number. */
  itemSeq: z.int(),
  createdAt: IsoDateTime,
  updatedAt: IsoDateTime,
});
export type WorkspaceDto = z.infer<typeof WorkspaceDto>;

export const WorkspaceListResponse = z.object({ workspaces: z.array(WorkspaceDto) });
export type WorkspaceListResponse = z.infer<typeof WorkspaceListResponse>;

export const CreateWorkspaceRequest = z.object({
  /** Made by the client. */
  id: EntityId,
  name: UncappedEnvelope,
  keyGrant: InitialKeyGrant,
});
export type CreateWorkspaceRequest = z.infer<typeof CreateWorkspaceRequest>;

export const UpdateWorkspaceRequest = z.object({ name: UncappedEnvelope });
export type UpdateWorkspaceRequest = z.infer<typeof UpdateWorkspaceRequest>;

export const TransferOwnershipRequest = z.object({ userId: EntityId });
export type TransferOwnershipRequest = z.infer<typeof TransferOwnershipRequest>;

export const MemberDto = z.object({
  userId: EntityId,
  email: z.string(),
  name: z.string(),
  role: WorkspaceRole,
  status: MemberStatus,
  joinedAt: IsoDateTime,
  /** null until the member has set up encryption. */
  publicKey: z.string().nullable(),
});
export type MemberDto = z.infer<typeof MemberDto>;

export const MemberListResponse = z.object({ members: z.array(MemberDto) });
export type MemberListResponse = z.infer<typeof MemberListResponse>;

export const UpdateMemberRoleRequest = z.object({ role: InvitableRole });
export type UpdateMemberRoleRequest = z.infer<typeof UpdateMemberRoleRequest>;

export const InviterDto = z.object({ name: z.string(), email: z.string() });
export type InviterDto = z.infer<typeof InviterDto>;

/** Base64 characters of a sealed invitation name: a name of 80 characters, each escaped at worst, with its workspace id and the box. */
export const SEALED_INVITATION_NAME_MAX = 1_024;

/**
 * The workspace's name in an anonymous sealed box to the invitee's public key, for an inviter who holds
 * that key confirmed; the server keeps it as it is and hands it only to the invitee.
 */
export const SealedInvitationName = Base64String.check(utf16Length({ max: SEALED_INVITATION_NAME_MAX }));

export const CreateInviteRequest = z.object({ email: Email, role: InvitableRole, sealedName: SealedInvitationName.optional() });
export type CreateInviteRequest = z.infer<typeof CreateInviteRequest>;

export const InviteDto = z.object({
  id: EntityId,
  workspaceId: EntityId,
  email: z.string(),
  role: InvitableRole,
  invitedBy: InviterDto,
  status: InviteStatus,
  createdAt: IsoDateTime,
  expiresAt: IsoDateTime,
});
export type InviteDto = z.infer<typeof InviteDto>;

export const InviteListResponse = z.object({ invites: z.array(InviteDto) });
export type InviteListResponse = z.infer<typeof InviteListResponse>;

/** An invitation addressed to the signed-in user. */
export const MyInviteDto = z.object({
  id: EntityId,
  workspaceId: EntityId,
  role: InvitableRole,
  invitedBy: InviterDto,
  createdAt: IsoDateTime,
  expiresAt: IsoDateTime,
  /** The sealed name the inviter sent, if any; not checked on the way in, since it may not open anyway. */
  sealedName: z.string().optional(),
});
export type MyInviteDto = z.infer<typeof MyInviteDto>;

export const MyInviteListResponse = z.object({ invites: z.array(MyInviteDto) });
export type MyInviteListResponse = z.infer<typeof MyInviteListResponse>;
