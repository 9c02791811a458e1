import type { Db } from "../db/database";

export interface UserRow {
  id: string;
  email: string;
  username: string;
  first_name: string;
  last_name: string;
  status: "active" | "pending_verification" | "disabled";
  email_verified: number;
  password_hash: string | null;
  theme: "dark" | "light" | "system";
  totp_secret: string | null;
  totp_pending_secret: string | null;
  totp_last_step: number | null;
  /** Set by a password reset by mailed code while an authenticator is on; cleared by a sign-in with it. */
  mfa_email_off: number;
  created_at: string;
}

export function findUserById(db: Db, id: string): UserRow | undefined {
  return db.prepare("SELECT * FROM users WHERE id = ?").get(id) as UserRow | undefined;
}

export function findUserByEmail(db: Db, email: string): UserRow | undefined {
  return db.prepare("SELECT * FROM users WHERE email = ?").get(email.trim().toLowerCase()) as UserRow | undefined;
}

export function findUserByUsername(db: Db, username: string): UserRow | undefined {
  return db.prepare("SELECT * FROM users WHERE username = ?").get(username) as UserRow | undefined;
}

export function displayNameOf(user: Pick<UserRow, "first_name" | "last_name">): string {
  return `${user.first_name} ${user.last_name}`.trim();
}

/** The signed-in user as the API shows it. */
export function toUserDto(db: Db, user: UserRow) {
  const hasKeys = db.prepare("SELECT 1 FROM user_keys WHERE user_id = ?").get(user.id) !== undefined;
  const passkeyCount = (db.prepare("SELECT COUNT(*) AS n FROM passkeys WHERE user_id = ?").get(user.id) as { n: number }).n;
  return {
    id: user.id,
    email: user.email,
    username: user.username,
    firstName: user.first_name,
    lastName: user.last_name,
    status: user.status,
    emailVerified: user.email_verified === 1,
    hasPassword: user.password_hash !== null,
    encryptionSetUp: hasKeys,
    preferences: { theme: user.theme },
    mfa: { totpEnabled: user.totp_secret !== null, passkeyCount },
    createdAt: user.created_at,
  };
}
