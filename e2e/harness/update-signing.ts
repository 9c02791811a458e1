// Signs update packages for the end-to-end tests with the test key whose public half the updater
// build under test trusts (built with VELORN_UPDATER_PUBKEY set to that key). Signatures are written
// in the minisign format: the file's BLAKE2b-512 hash signed with Ed25519, and a global signature
// over that signature and the trusted comment, which names the version the package is (the updater
// installs a package only as the version its signature names).
import { createHash, createPrivateKey, sign } from "node:crypto";
import { readFileSync } from "node:fs";
import path from "node:path";

interface TestKey {
  keyId: string;
  publicKey: string;
  secretKeyPem: string;
}

export const updateSigningTestKey = (): TestKey =>
  JSON.parse(readFileSync(path.resolve(import.meta.dirname, "..", "fixtures", "update-signing-test-key.json"), "utf8"));

/** The trusted comment of a release: when it was signed, its version and the file's name. */
const releaseComment = (version: string) => `timestamp:${Math.floor(Date.now() / 1000)}\tversion:${version}\tfile:velorn`;

/** Base64 of the four-line signature text over `file` as version `version`, as an update manifest carries it. */
export function signUpdate(file: Buffer, version: string): string {
  const trustedComment = releaseComment(version);
  const key = updateSigningTestKey();
  const secret = createPrivateKey(key.secretKeyPem);
  const digest = createHash("blake2b512").update(file).digest();
  const signature = sign(null, digest, secret);
  const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), secret);
  const signatureLine = Buffer.concat([Buffer.from("ED"), Buffer.from(key.keyId, "hex"), signature]).toString("base64");
  const text = `untrusted comment: signature from the end-to-end test key\n${signatureLine}\ntrusted comment: ${trustedComment}\n${global.toString("base64")}\n`;
  return Buffer.from(text).toString("base64");
}
