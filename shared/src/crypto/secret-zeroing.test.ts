import sodium from "libsodium-wrappers-sumo";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { base64Codec } from "./base64";
import { initCrypto } from "./crypto-lib";
import { InvalidRecoveryKeyError, WrongPassphraseError } from "./errors";
import { decryptExport, encryptExport } from "./export-seal";
import type { UserKeyRecordDto } from "./key-records";
import { serveKeyOps, type KeyOpsWorkerScope } from "./key-worker-loop";
import type { KeyOpsReply, KeyOpsRequest } from "./key-worker-messages";
import { readyCrypto } from "./testing/ready-crypto";
import { callsOf, watchedCrypto, type LibraryCall } from "./testing/watched-crypto";
import { generate, unwrapWithPassphrase, unwrapWithRecovery } from "./user-keys";

const USER = "01900000-0000-7000-8000-00000000000a";
const PASSPHRASE = "correct horse battery staple";
const WATCHED = [
  "crypto_aead_xchacha20poly1305_ietf_decrypt",
  "crypto_aead_xchacha20poly1305_ietf_encrypt",
  "crypto_box_keypair",
  "crypto_pwhash",
] as const;

let record: UserKeyRecordDto;
let privateKey: Uint8Array;
let recoveryWords: string[];
let calls: LibraryCall[];
let watchedLib: typeof sodium;

beforeAll(async () => {
  await readyCrypto();
  ({ privateKey, recoveryWords, ...record } = { ...generate(USER, PASSPHRASE), keyVersion: 1 });
});

beforeEach(() => {
  ({ lib: watchedLib, calls } = watchedCrypto(sodium, WATCHED));
  initCrypto(watchedLib);
});
afterEach(() => initCrypto(sodium));

const zeros = (length: number) => new Uint8Array(length);
const resultsOf = (name: (typeof WATCHED)[number]) => callsOf(calls, name).map((call) => call.result as Uint8Array);

describe("secrets in the page's thread", () => {
  const foreignPublicKey = () => base64Codec.encode(sodium.crypto_box_keypair().publicKey);

  it.each([
    ["the passphrase", () => unwrapWithPassphrase(USER, { ...record, publicKey: foreignPublicKey() }, PASSPHRASE), WrongPassphraseError],
    ["the Recovery Key", () => unwrapWithRecovery(USER, { ...record, publicKey: foreignPublicKey() }, recoveryWords), InvalidRecoveryKeyError],
  ])("zeroes a private key unwrapped with %s that does not fit the account", (_label, unwrap, refusal) => {
    expect(unwrap).toThrow(refusal);

    const unwrapped = resultsOf("crypto_aead_xchacha20poly1305_ietf_decrypt");
    expect(unwrapped).toEqual([zeros(32)]);
    for (const key of resultsOf("crypto_pwhash")) expect(key).toEqual(zeros(32));
  });

  it("zeroes the opened export bytes once they are read, and the sealed ones once sealed", () => {
    const exportFile = { format: "velorn", version: 1, items: [{ name: "secret stuff" }] };
    const sealed = encryptExport(exportFile, PASSPHRASE);
    expect(decryptExport(sealed, PASSPHRASE)).toEqual(exportFile);

    const [sealedPlaintext] = callsOf(calls, "crypto_aead_xchacha20poly1305_ietf_encrypt").map((call) => call.args[0] as Uint8Array);
    const [openedPlaintext] = resultsOf("crypto_aead_xchacha20poly1305_ietf_decrypt");
    const length = JSON.stringify(exportFile).length;
    expect(sealedPlaintext).toEqual(zeros(length));
    expect(openedPlaintext).toEqual(zeros(length));
    for (const key of resultsOf("crypto_pwhash")) expect(key).toEqual(zeros(32));
  });
});

/** The worker's loop in this thread, its messages passing through the platform's structured copy. */
function loopInThisThread() {
  let deliver: (event: { data: unknown }) => void = () => undefined;
  const waiting = new Map<number, (reply: KeyOpsReply) => void>();
  const scope: KeyOpsWorkerScope = {
    addEventListener: (_type, listener) => {
      deliver = listener;
    },
    postMessage: (reply, transfer) => waiting.get(reply.id)!(structuredClone(reply, { transfer })),
  };
  serveKeyOps(scope, Promise.resolve(watchedLib));
  let nextId = 1;
  return (op: string, args: unknown[]) => {
    const request: KeyOpsRequest = structuredClone({ id: nextId++, op, args });
    const reply = new Promise<KeyOpsReply>((resolve) => waiting.set(request.id, resolve));
    deliver({ data: request });
    return { received: request, reply };
  };
}

describe("the key worker's loop", () => {
  it("moves an unwrapped private key to the page instead of keeping a copy", async () => {
    const { reply } = loopInThisThread()("unwrapWithPassphrase", [USER, record, PASSPHRASE]);

    expect(await reply).toEqual({ id: 1, ok: true, result: privateKey });
    const [workerCopy] = resultsOf("crypto_aead_xchacha20poly1305_ietf_decrypt");
    expect(workerCopy!.byteLength).toBe(0);
  });

  it("moves a generated private key to the page instead of keeping a copy", async () => {
    const answer = await loopInThisThread()("generate", [USER, PASSPHRASE]).reply;

    const generated = answer.ok ? (answer.result as { privateKey: Uint8Array; publicKey: string }) : undefined;
    expect(base64Codec.encode(sodium.crypto_scalarmult_base(generated!.privateKey))).toBe(generated!.publicKey);
    const [pair] = callsOf(calls, "crypto_box_keypair").map((call) => call.result as { privateKey: Uint8Array });
    expect(pair!.privateKey.byteLength).toBe(0);
  });

  it("zeroes its copy of a private key it was given once it has answered", async () => {
    const { received, reply } = loopInThisThread()("rewrapWithPassphrase", [USER, privateKey, PASSPHRASE]);

    expect((await reply).ok).toBe(true);
    expect(received.args[1]).toEqual(zeros(32));
    expect(privateKey).not.toEqual(zeros(32));
  });
});
