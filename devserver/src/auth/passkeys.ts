import type { ServerContext } from "../context";
import { badRequest } from "../http/api-error";
import { isoTime } from "../util/clock";
import { findUserById, type UserRow } from "./users";
import { assertionCredentialId, verifyAssertion } from "./webauthn";

export interface PasskeyRow {
  id: string;
  user_id: string;
  credential_id: string;
  public_key: string;
  algorithm: number;
  sign_count: number;
  name: string;
  device_type: "singleDevice" | "multiDevice";
  backed_up: number;
  created_at: string;
  last_used_at: string | null;
}

export function toPasskeyDto(row: PasskeyRow) {
  return {
    id: row.id,
    name: row.name,
    deviceType: row.device_type,
    backedUp: row.backed_up === 1,
    createdAt: row.created_at,
    lastUsedAt: row.last_used_at,
  };
}

const signInRefused = () => badRequest("PASSKEY_INVALID", "The passkey could not be verified. Please try again.");

/** The user a passkey assertion signs in, once it checks out against the challenge it answers. */
export function userOfPasskeyAssertion(ctx: ServerContext, challengeId: string, response: unknown): UserRow {
  const ceremony = ctx.ceremonies.take(challengeId, "login");
  if (!ceremony) throw signInRefused();
  const passkey = ctx.db.prepare("SELECT * FROM passkeys WHERE credential_id = ?").get(assertionCredentialId(response)) as
    | PasskeyRow
    | undefined;
  if (!passkey) throw signInRefused();
  const signCount = verifyAssertion(
    response,
    { challenge: ceremony.challenge, origin: ctx.webAuthnOrigin },
    { publicKey: passkey.public_key, algorithm: passkey.algorithm, signCount: passkey.sign_count },
  );
  ctx.db.prepare("UPDATE passkeys SET sign_count = ?, last_used_at = ? WHERE id = ?").run(signCount, isoTime(ctx.clock()), passkey.id);
  const user = findUserById(ctx.db, passkey.user_id);
  if (!user || user.status !== "active") throw signInRefused();
  return user;
}
