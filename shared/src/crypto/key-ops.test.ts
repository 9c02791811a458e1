import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { InvalidRecoveryKeyError, KeyMaterialError, WrongPassphraseError } from "./errors";
import { callKeyOpInThread, keyOpsOver, type KeyOps, type KeyOpsCall } from "./key-ops-interface";
import { KEY_WORKER_FAILED_MESSAGE, createKeyOpsClient, workerKeyOpsCall } from "./key-worker-client";
import type { UserKeyRecordDto } from "./key-records";
import { privateKeyMatches } from "./key-pair";
import { rejectionOf } from "./testing/expect-failure";
import { NodeKeyOpsWorker } from "./testing/node-thread-worker";
import { readyCrypto } from "./testing/ready-crypto";

const USER = "01900000-0000-7000-8000-00000000000a";
const PASSPHRASE = "correct horse battery staple";

beforeAll(readyCrypto);

/** A record that fails at its KDF, before any hashing. */
function recordWithKdf(alg: string): UserKeyRecordDto {
  return { kdf: { alg, salt: "", opsLimit: 3, memLimit: 67_108_864 } } as unknown as UserKeyRecordDto;
}


interface KeyOpsForm {
  name: string;
  start(): { call: KeyOpsCall; stop(): Promise<void> };
  /** Whether every error reaches the caller as its own class, not only the two that screens tell apart. */
  keepsEveryClass: boolean;
}

const forms: KeyOpsForm[] = [
  {
    name: "keyOpsInThread",
    start: () => ({ call: callKeyOpInThread, stop: async () => undefined }),
    keepsEveryClass: true,
  },
  {
    name: "createKeyOpsClient",
    start: () => {
      const worker = new NodeKeyOpsWorker("./key-worker-entry.ts");
      return { call: workerKeyOpsCall(() => worker), stop: () => worker.stop() };
    },
    keepsEveryClass: false,
  },
];

describe.each(forms)("$name", (form) => {
  let call: KeyOpsCall;
  let ops: KeyOps;
  let stop: () => Promise<void>;
  // One worker for the whole suite, as the page keeps one for its whole life.
  beforeAll(() => {
    ({ call, stop } = form.start());
    ops = keyOpsOver(call);
  });
  afterAll(() => stop());

  it("generates keys whose private key comes back as bytes and unwraps again", async () => {
    const generated = await ops.generate(USER, PASSPHRASE);
    const record: UserKeyRecordDto = { ...generated, keyVersion: 1 };

    expect(generated.privateKey).toBeInstanceOf(Uint8Array);
    expect(privateKeyMatches(generated.privateKey, generated.publicKey)).toBe(true);
    expect(await ops.unwrapWithPassphrase(USER, record, PASSPHRASE)).toEqual(generated.privateKey);
    expect(await ops.unwrapWithRecovery(USER, record, generated.recoveryWords.join("\n"))).toEqual(generated.privateKey);

    await expect(ops.unwrapWithPassphrase(USER, record, "wrong passphrase")).rejects.toBeInstanceOf(WrongPassphraseError);
    await expect(ops.unwrapWithRecovery(USER, record, "abandon art")).rejects.toBeInstanceOf(InvalidRecoveryKeyError);
  });

  it("answers calls made together in the order they were made", async () => {
    const exportFile = { format: "velorn", version: 1, items: [] };
    const settled: string[] = [];
    const sealing = ops.encryptExport(exportFile, PASSPHRASE).then((file) => {
      settled.push("encryptExport");
      return file;
    });
    const refusing = ops.unwrapWithRecovery(USER, {} as UserKeyRecordDto, "").catch(() => settled.push("unwrapWithRecovery"));

    const [file] = await Promise.all([sealing, refusing]);
    expect(settled).toEqual(["encryptExport", "unwrapWithRecovery"]);
    expect(await ops.decryptExport(file, PASSPHRASE)).toEqual(exportFile);
  });

  it("keeps the classes callers tell apart and the name and message of every other error", async () => {
    const failure = await rejectionOf(ops.unwrapWithPassphrase(USER, recordWithKdf("argon2i13"), PASSPHRASE));

    expect(failure).toBeInstanceOf(Error);
    expect(failure.name).toBe("KeyMaterialError");
    expect(failure.message).toBe("Unsupported KDF argon2i13");
    expect(failure instanceof KeyMaterialError).toBe(form.keepsEveryClass);
  });

  it.each(["noSuchOperation", "constructor", "toString"])("fails an unknown operation %j as not a function", async (op) => {
    const failure = await rejectionOf(call(op, []));
    expect(failure).toMatchObject({ name: "TypeError", message: expect.stringMatching(/is not a function/) });
  });
});

describe("createKeyOpsClient over a worker", () => {
  const workers: NodeKeyOpsWorker[] = [];
  const startWorker = (entryFile: string) => {
    const worker = new NodeKeyOpsWorker(entryFile);
    workers.push(worker);
    return worker;
  };
  afterEach(async () => {
    await Promise.all(workers.splice(0).map((worker) => worker.stop()));
  });

  it("numbers requests from 1, sends them as they are made, and matches each reply to its request", async () => {
    // Posted at once, before the worker's library can be ready: these must wait, not be dropped.
    const worker = startWorker("./key-worker-entry.ts");
    const ops = createKeyOpsClient(() => worker);
    const results = await Promise.allSettled([
      ops.unwrapWithRecovery(USER, {} as UserKeyRecordDto, "one"),
      ops.rewrapWithPassphrase(USER, new Uint8Array(32), PASSPHRASE),
      ops.unwrapWithRecovery(USER, {} as UserKeyRecordDto, "three"),
    ]);

    expect(worker.requests.map((request) => [request.id, request.op])).toEqual([
      [1, "unwrapWithRecovery"],
      [2, "rewrapWithPassphrase"],
      [3, "unwrapWithRecovery"],
    ]);
    expect(worker.replies.map((reply) => [reply.id, reply.ok])).toEqual([
      [1, false],
      [2, true],
      [3, false],
    ]);
    expect(results.map((result) => result.status)).toEqual(["rejected", "fulfilled", "rejected"]);
  });

  it("ignores replies to requests it never made", async () => {
    const worker = startWorker("./stray-reply-worker.ts");
    const ops = createKeyOpsClient(() => worker);

    const failure = await rejectionOf(ops.unwrapWithRecovery(USER, {} as UserKeyRecordDto, "one"));
    expect(failure).toBeInstanceOf(InvalidRecoveryKeyError);
    expect(worker.replies.map((reply) => reply.id)).toEqual([1001, 1]);
  });

  it("runs calls on the page when the worker cannot be started", async () => {
    const ops = createKeyOpsClient(() => {
      throw new Error("workers are not allowed here");
    });
    await expect(ops.unwrapWithPassphrase(USER, recordWithKdf("none"), PASSPHRASE)).rejects.toBeInstanceOf(KeyMaterialError);
  });

  it.each([
    ["fails to load", "./failing-to-load-worker.ts"],
    ["dies with work outstanding", "./dying-worker.ts"],
  ])("rejects every waiting call when the worker %s, then runs calls on the page", async (_label, entryFile) => {
    const worker = startWorker(entryFile);
    const ops = createKeyOpsClient(() => worker);
    const waiting = [
      ops.rewrapWithPassphrase(USER, new Uint8Array(32), PASSPHRASE),
      ops.unwrapWithRecovery(USER, {} as UserKeyRecordDto, "words"),
    ];

    for (const call of waiting) await expect(call).rejects.toThrow(new Error(KEY_WORKER_FAILED_MESSAGE));

    // Only a call run on the page keeps the KeyMaterialError class.
    await expect(ops.unwrapWithPassphrase(USER, recordWithKdf("none"), PASSPHRASE)).rejects.toBeInstanceOf(KeyMaterialError);
  });
});
