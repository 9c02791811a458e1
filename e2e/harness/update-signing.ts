// Signs update packages for the end-to-end tests with the test key whose public half the updater
// build under test trusts (built with VELORN_UPDATER_PUBKEY set to that key). Signatures are written
// in the minisign format: the file's BLAKE2b-512 hash signed with Ed25519, and a global signature
// over that signature and the trusted comment.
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

/** Base64 of the four-line signature text over `file`, as an update manifest carries it. */
export function signUpdate(file: Buffer, trustedComment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:velorn`): string {
  const key = updateSigningTestKey();
  const secret = createPrivateKey(key.secretKeyPem);
  const digest = createHash("blake2b512").update(file).digest();
  const signature = sign(null, digest, secret);
  const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), secret);
  const signatureLine = Buffer.concat([Buffer.from("ED"), Buffer.from(key.keyId, "hex"), signature]).toString("base64");
  const text = `untrusted comment: signature from the end-to-end test key\n${signatureLine}\ntrusted comment: ${trustedComment}\n${global.toString("base64")}\n`;
  return Buffer.from(text).toString("base64");
}
