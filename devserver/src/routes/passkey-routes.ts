import { PasskeyDto,
  PasskeyLoginOptionsRequest,
  PasskeyLoginVerifyRequest,
  PasskeyOptionsResponse,
  PasskeyRegisterVerifyRequest,
  SignInResponse, newEntityId } from "@velorn/shared";
import { toPasskeyDto, userOfPasskeyAssertion, type PasskeyRow } from "../auth/passkeys";
import { signInResponse } from "../auth/sign-in";
import { displayNameOf, findUserByEmail } from "../auth/users";
import { RP_ID, RP_NAME, SUPPORTED_ALGORITHMS, USER_VERIFICATION, verifyRegistration } from "../auth/webauthn";
import type { ServerContext } from "../context";
import { badRequest, conflict } from "../http/api-error";
import type { ApiRegistrar } from "../http/api-route";
import { isoTime } from "../util/clock";

const TIMEOUT_MS = 300_000;

export function registerPasskeyRoutes(api: ApiRegistrar, ctx: ServerContext): void {
  const credentialsOf = (userId: string) =>
    (ctx.db.prepare("SELECT credential_id FROM passkeys WHERE user_id = ?").all(userId) as { credential_id: string }[]).map((row) => ({
      type: "public-key",
      id: row.credential_id,
    }));

  api.route("POST", "/v1/me/passkeys/register/options", {
    handoffSession: true,
    reply: PasskeyOptionsResponse,
    handle({ caller }) {
      const { challengeId, challenge } = ctx.ceremonies.start("register", caller.user.id);
      return {
        challengeId,
        options: {
          rp: { id: RP_ID, name: RP_NAME },
          user: { id: Buffer.from(caller.user.id).toString("base64url"), name: caller.user.email, displayName: displayNameOf(caller.user) },
          challenge,
          pubKeyCredParams: SUPPORTED_ALGORITHMS.map((alg) => ({ type: "public-key", alg })),
          timeout: TIMEOUT_MS,
          attestation: "none",
          authenticatorSelection: { residentKey: "required", userVerification: USER_VERIFICATION },
          excludeCredentials: credentialsOf(caller.user.id),
        },
      };
    },
  });

  api.route("POST", "/v1/me/passkeys/register/verify", {
    handoffSession: true,
    body: PasskeyRegisterVerifyRequest,
    reply: PasskeyDto,
    handle({ body, caller }) {
      const ceremony = ctx.ceremonies.take(body.challengeId, "register");
      if (!ceremony || ceremony.userId !== caller.user.id) {
        throw badRequest("PASSKEY_INVALID", "The passkey could not be verified. Please try again.");
      }
      const passkey = verifyRegistration(body.response, { challenge: ceremony.challenge, origin: ctx.webAuthnOrigin });
      if (ctx.db.prepare("SELECT 1 FROM passkeys WHERE credential_id = ?").get(passkey.credentialId)) {
        throw conflict("CONFLICT", "This passkey is already registered.");
      }
      const id = newEntityId(ctx.clock());
      ctx.db
        .prepare(
          `INSERT INTO passkeys (id, user_id, credential_id, public_key, algorithm, sign_count, name, device_type, backed_up, created_at)
           VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
        )
        .run(
          id,
          caller.user.id,
          passkey.credentialId,
          passkey.publicKey,
          passkey.algorithm,
          passkey.signCount,
          body.name,
          passkey.multiDevice ? "multiDevice" : "singleDevice",
          passkey.backedUp ? 1 : 0,
          isoTime(ctx.clock()),
        );
      return toPasskeyDto(ctx.db.prepare("SELECT * FROM passkeys WHERE id = ?").get(id) as PasskeyRow);
    },
  });

  api.route("POST", "/v1/auth/passkeys/login/options", {
    open: true,
    body: PasskeyLoginOptionsRequest,
    reply: PasskeyOptionsResponse,
    handle({ body }) {
      const user = body.email ? findUserByEmail(ctx.db, body.email) : undefined;
      const { challengeId, challenge } = ctx.ceremonies.start("login", null);
      return {
        challengeId,
        options: { challenge, rpId: RP_ID, timeout: TIMEOUT_MS, userVerification: USER_VERIFICATION, allowCredentials: user ? credentialsOf(user.id) : [] },
      };
    },
  });

  api.route("POST", "/v1/auth/passkeys/login/verify", {
    open: true,
    body: PasskeyLoginVerifyRequest,
    reply: SignInResponse,
    handle({ body }) {
      return signInResponse(ctx, userOfPasskeyAssertion(ctx, body.challengeId, body.response), body.device);
    },
  });
}
