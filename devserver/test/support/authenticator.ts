import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";

const b64url = (bytes: Buffer) => bytes.toString("base64url");
const FLAGS = { userPresent: 0x01, userVerified: 0x04, backupEligible: 0x08, backedUp: 0x10, attestedData: 0x40 };

/** What the user proved to the authenticator: by default presence and a PIN or biometrics, as a passkey asks. */
export const USER_FLAGS = { none: 0, present: FLAGS.userPresent, verified: FLAGS.userVerified, presentAndVerified: FLAGS.userPresent | FLAGS.userVerified };

export interface AnswerOverrides {
  origin?: string;
  userFlags?: number;
}

/**
 * A software passkey: an ES256 key pair answering registration and sign-in challenges the way a
 * browser's authenticator does, so tests can exercise the server's checks without a browser.
 */
export class SoftwareAuthenticator {
  private readonly keys = generateKeyPairSync("ec", { namedCurve: "P-256" });
  readonly credentialId = randomBytes(16);
  signCount = 0;

  constructor(
    private readonly origin: string,
    private readonly rpId = "localhost",
  ) {}

  private authenticatorData(flags: number, attested: Buffer = Buffer.alloc(0)): Buffer {
    const count = Buffer.alloc(4);
    count.writeUInt32BE(this.signCount);
    const rpIdHash = createHash("sha256").update(this.rpId).digest();
    return Buffer.concat([rpIdHash, Buffer.from([flags]), count, attested]);
  }

  private clientData(type: string, challenge: string, origin = this.origin): Buffer {
    return Buffer.from(JSON.stringify({ type, challenge, origin, crossOrigin: false }));
  }

  register(options: { challenge: string }, overrides: AnswerOverrides & { type?: string } = {}) {
    const idLength = Buffer.alloc(2);
    idLength.writeUInt16BE(this.credentialId.length);
    // The COSE form of the key is not read by the server, which takes the SPKI form the browser also gives.
    const attested = Buffer.concat([Buffer.alloc(16), idLength, this.credentialId, Buffer.from([0xa0])]);
    const flags = (overrides.userFlags ?? USER_FLAGS.presentAndVerified) | FLAGS.attestedData | FLAGS.backupEligible | FLAGS.backedUp;
    return {
      id: b64url(this.credentialId),
      rawId: b64url(this.credentialId),
      type: "public-key",
      response: {
        clientDataJSON: b64url(this.clientData(overrides.type ?? "webauthn.create", options.challenge, overrides.origin)),
        attestationObject: b64url(Buffer.from([0xa0])),
        authenticatorData: b64url(this.authenticatorData(flags, attested)),
        publicKey: b64url(this.keys.publicKey.export({ format: "der", type: "spki" })),
        publicKeyAlgorithm: -7,
        transports: ["internal"],
      },
    };
  }

  assert(options: { challenge: string }, overrides: AnswerOverrides & { advanceCounter?: boolean } = {}) {
    if (overrides.advanceCounter !== false) this.signCount += 1;
    const authenticatorData = this.authenticatorData(overrides.userFlags ?? USER_FLAGS.presentAndVerified);
    const clientData = this.clientData("webauthn.get", options.challenge, overrides.origin);
    const signed = Buffer.concat([authenticatorData, createHash("sha256").update(clientData).digest()]);
    return {
      id: b64url(this.credentialId),
      rawId: b64url(this.credentialId),
      type: "public-key",
      response: {
        clientDataJSON: b64url(clientData),
        authenticatorData: b64url(authenticatorData),
        signature: b64url(sign("sha256", signed, this.keys.privateKey)),
        userHandle: null,
      },
    };
  }
}
