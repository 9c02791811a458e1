import { z } from "zod";

export const UserStatus = z.enum(["active", "pending_verification", "disabled"]);
export type UserStatus = z.infer<typeof UserStatus>;

export const ThemePreference = z.enum(["dark", "light", "system"]);
export type ThemePreference = z.infer<typeof ThemePreference>;

export const Platform = z.enum(["macos", "windows", "linux", "ios", "android", "web"]);
export type Platform = z.infer<typeof Platform>;

export const WorkspaceRole = z.enum(["viewer", "editor", "admin", "owner"]);
export type WorkspaceRole = z.infer<typeof WorkspaceRole>;

/** Ownership is transferred, never offered in an invitation. */
export const InvitableRole = z.enum(["admin", "editor", "viewer"]);
export type InvitableRole = z.infer<typeof InvitableRole>;

/** `pending_key`: joined, but the workspace key has not been granted yet. */
export const MemberStatus = z.enum(["active", "pending_key"]);
export type MemberStatus = z.infer<typeof MemberStatus>;

export const InviteStatus = z.enum(["pending", "accepted", "declined", "revoked"]);
export type InviteStatus = z.infer<typeof InviteStatus>;

export const MfaMethod = z.enum(["totp", "recovery_code", "email"]);
export type MfaMethod = z.infer<typeof MfaMethod>;

export const ClientKind = z.enum(["desktop", "mobile", "web"]);
export type ClientKind = z.infer<typeof ClientKind>;

export const UsernameReason = z.enum(["invalid", "reserved", "taken"]);
export type UsernameReason = z.infer<typeof UsernameReason>;

export const PasskeyDeviceType = z.enum(["singleDevice", "multiDevice"]);
export type PasskeyDeviceType = z.infer<typeof PasskeyDeviceType>;
