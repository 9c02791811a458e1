import { createHash, createPublicKey, verify, type KeyObject } from "node:crypto";
import { z } from "zod";
import { badRequest } from "../http/api-error";
import { sameText } from "../security/secrets";

/**
 * Passkeys are bound to a domain, and an IP address is never one, so the browser pages that use them are
 * served under the name of the loopback host.
 */
export const RP_ID = "localhost";
export const RP_NAME = "Velorn";

/** Key types the server can check signatures of: ES256, EdDSA and RS256. */
export const SUPPORTED_ALGORITHMS = [-7, -8, -257] as const;

/**
 * A passkey signs in without a password or a second factor, so it has to stand for both: the authenticator
 * must check the user's PIN or biometrics, not just that someone touched it. Asked of registrations too, so
 * that no passkey is added that could never sign in.
 */
export const USER_VERIFICATION = "required";

const Base64UrlText = z.string().regex(/^[A-Za-z0-9_-]*$/);

const RegistrationJson = z.object({
  rawId: Base64UrlText,
  type: z.literal("public-key"),
  response: z.object({
    clientDataJSON: Base64UrlText,
    authenticatorData: Base64UrlText,
    publicKey: Base64UrlText,
    publicKeyAlgorithm: z.number(),
  }),
});

const AssertionJson = z.object({
  rawId: Base64UrlText,
  type: z.literal("public-key"),
  response: z.object({ clientDataJSON: Base64UrlText, authenticatorData: Base64UrlText, signature: Base64UrlText }),
});

const ClientData = z.object({ type: z.string(), challenge: z.string(), origin: z.string() });

const refused = () => badRequest("PASSKEY_INVALID", "The passkey could not be verified. Please try again.");

export interface Ceremony {
  challenge: string;
  origin: string;
}

interface AuthenticatorData {
  flags: number;
  signCount: number;
  credentialId: string | null;
}

const FLAG_USER_PRESENT = 0x01;
const FLAG_USER_VERIFIED = 0x04;
const FLAGS_REQUIRED = FLAG_USER_PRESENT | FLAG_USER_VERIFIED;
const FLAG_BACKUP_ELIGIBLE = 0x08;
const FLAG_BACKED_UP = 0x10;
const FLAG_ATTESTED_DATA = 0x40;

function checkClientData(encoded: string, type: string, ceremony: Ceremony): void {
  let clientData: z.infer<typeof ClientData>;
  try {
    clientData = ClientData.parse(JSON.parse(Buffer.from(encoded, "base64url").toString("utf8")));
  } catch {
    throw refused();
  }
  if (clientData.type !== type || !sameText(clientData.challenge, ceremony.challenge) || clientData.origin !== ceremony.origin) {
    throw refused();
  }
}

function readAuthenticatorData(bytes: Buffer): AuthenticatorData {
  if (bytes.length < 37) throw refused();
  const rpIdHash = createHash("sha256").update(RP_ID).digest();
  if (!bytes.subarray(0, 32).equals(rpIdHash)) throw refused();
  const flags = bytes[32]!;
  if ((flags & FLAGS_REQUIRED) !== FLAGS_REQUIRED) throw refused();
  const signCount = bytes.readUInt32BE(33);
  if ((flags & FLAG_ATTESTED_DATA) === 0) return { flags, signCount, credentialId: null };
  if (bytes.length < 55) throw refused();
  const idLength = bytes.readUInt16BE(53);
  if (bytes.length < 55 + idLength) throw refused();
  return { flags, signCount, credentialId: bytes.subarray(55, 55 + idLength).toString("base64url") };
}

export interface NewPasskey {
  credentialId: string;
  publicKey: string;
  algorithm: number;
  signCount: number;
  multiDevice: boolean;
  backedUp: boolean;
}

/** Checks a registration made for `ceremony` and gives the credential to keep. */
export function verifyRegistration(json: unknown, ceremony: Ceremony): NewPasskey {
  const parsed = RegistrationJson.safeParse(json);
  if (!parsed.success) throw refused();
  const { rawId, response } = parsed.data;
  checkClientData(response.clientDataJSON, "webauthn.create", ceremony);
  const data = readAuthenticatorData(Buffer.from(response.authenticatorData, "base64url"));
  if (data.credentialId !== rawId) throw refused();
  if (!(SUPPORTED_ALGORITHMS as readonly number[]).includes(response.publicKeyAlgorithm)) throw refused();
  const publicKey = Buffer.from(response.publicKey, "base64url");
  try {
    createPublicKey({ key: publicKey, format: "der", type: "spki" });
  } catch {
    throw refused();
  }
  return {
    credentialId: rawId,
    publicKey: publicKey.toString("base64"),
    algorithm: response.publicKeyAlgorithm,
    signCount: data.signCount,
    multiDevice: (data.flags & FLAG_BACKUP_ELIGIBLE) !== 0,
    backedUp: (data.flags & FLAG_BACKED_UP) !== 0,
  };
}

/** The credential id an assertion claims to come from, before anything about it is trusted. */
export function assertionCredentialId(json: unknown): string {
  const parsed = AssertionJson.safeParse(json);
  if (!parsed.success) throw refused();
  return parsed.data.rawId;
}

/**
 * Checks an assertion against the stored public key and gives the authenticator's new signature counter.
 * A counter that does not move forward (when the authenticator keeps one) means a cloned key.
 */
export function verifyAssertion(
  json: unknown,
  ceremony: Ceremony,
  stored: { publicKey: string; algorithm: number; signCount: number },
): number {
  const parsed = AssertionJson.safeParse(json);
  if (!parsed.success) throw refused();
  const { response } = parsed.data;
  checkClientData(response.clientDataJSON, "webauthn.get", ceremony);
  const authenticatorData = Buffer.from(response.authenticatorData, "base64url");
  const data = readAuthenticatorData(authenticatorData);
  const clientDataHash = createHash("sha256").update(Buffer.from(response.clientDataJSON, "base64url")).digest();
  let key: KeyObject;
  try {
    key = createPublicKey({ key: Buffer.from(stored.publicKey, "base64"), format: "der", type: "spki" });
  } catch {
    throw refused();
  }
  const signed = Buffer.concat([authenticatorData, clientDataHash]);
  const signature = Buffer.from(response.signature, "base64url");
  if (!verify(stored.algorithm === -8 ? null : "sha256", signed, key, signature)) throw refused();
  if ((data.signCount !== 0 || stored.signCount !== 0) && data.signCount <= stored.signCount) throw refused();
  return data.signCount;
}
