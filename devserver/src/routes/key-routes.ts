import { SetUpKeysRequest, UpdatePassphraseRequest, UpdateRecoveryRequest, UserKeyRecordDto } from "@velorn/shared";
import type { ServerContext } from "../context";
import { conflict, notFound } from "../http/api-error";
import type { ApiRegistrar } from "../http/api-route";

interface UserKeyRow {
  public_key: string;
  kdf_json: string;
  by_passphrase_json: string;
  by_recovery_json: string;
  recovery_key_check: string;
  key_version: number;
}

/** The caller's key record, stored as given: the server holds only wrapped private keys. */
export function registerKeyRoutes(api: ApiRegistrar, ctx: ServerContext): void {
  const record = (userId: string) => {
    const row = ctx.db.prepare("SELECT * FROM user_keys WHERE user_id = ?").get(userId) as UserKeyRow | undefined;
    if (!row) throw notFound("Encryption is not set up for this account.");
    return {
      publicKey: row.public_key,
      kdf: JSON.parse(row.kdf_json),
      privateKeyByPassphrase: JSON.parse(row.by_passphrase_json),
      privateKeyByRecovery: JSON.parse(row.by_recovery_json),
      recoveryKeyCheck: row.recovery_key_check,
      keyVersion: row.key_version,
    };
  };

  api.route("GET", "/v1/keys/me", { reply: UserKeyRecordDto, handle: ({ caller }) => record(caller.user.id) });

  api.route("POST", "/v1/keys/me", {
    body: SetUpKeysRequest,
    reply: UserKeyRecordDto,
    handle({ body, caller }) {
      const inserted = ctx.db
        .prepare(
          `INSERT OR IGNORE INTO user_keys (user_id, public_key, kdf_json, by_passphrase_json, by_recovery_json, recovery_key_check, key_version)
           VALUES (?, ?, ?, ?, ?, ?, 1)`,
        )
        .run(
          caller.user.id,
          body.publicKey,
          JSON.stringify(body.kdf),
          JSON.stringify(body.privateKeyByPassphrase),
          JSON.stringify(body.privateKeyByRecovery),
          body.recoveryKeyCheck,
        );
      if (inserted.changes === 0) throw conflict("KEYS_ALREADY_SET_UP", "Encryption is already set up for this account.");
      return record(caller.user.id);
    },
  });

  api.route("PUT", "/v1/keys/me/passphrase", {
    body: UpdatePassphraseRequest,
    handle({ body, caller }) {
      record(caller.user.id);
      ctx.db
        .prepare("UPDATE user_keys SET kdf_json = ?, by_passphrase_json = ? WHERE user_id = ?")
        .run(JSON.stringify(body.kdf), JSON.stringify(body.privateKeyByPassphrase), caller.user.id);
    },
  });

  api.route("PUT", "/v1/keys/me/recovery", {
    body: UpdateRecoveryRequest,
    handle({ body, caller }) {
      record(caller.user.id);
      ctx.db
        .prepare("UPDATE user_keys SET by_recovery_json = ?, recovery_key_check = ? WHERE user_id = ?")
        .run(JSON.stringify(body.privateKeyByRecovery), body.recoveryKeyCheck, caller.user.id);
    },
  });
}
