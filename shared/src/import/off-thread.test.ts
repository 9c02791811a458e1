import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { aeadSeal } from "../crypto/aead";
import { WrongPassphraseError } from "../crypto/errors";
import type { EncryptedExportFile } from "../crypto/export-file-schema";
import { EXPORT_AAD } from "../crypto/format-constants";
import { jsonToBytes } from "../crypto/json-bytes";
import { createKeyOpsClient } from "../crypto/key-worker-client";
import { KDF_OPS_LIMIT_MAX, KDF_MEM_LIMIT_MIN, KDF_MEM_LIMIT_MAX } from "../crypto/key-records";
import { derivePassphraseKey } from "../crypto/passphrase-key";
import { rejectionOf } from "../crypto/testing/expect-failure";
import { NodeKeyOpsWorker } from "../crypto/testing/node-thread-worker";
import { readyCrypto } from "../crypto/testing/ready-crypto";
import { buildNativeExport } from "../export/native-export";
import { ImportError } from "./import-error";
import { createImportReader, IMPORT_WORKER_FAILED_MESSAGE, type ImportReaderWorker } from "./import-reader";
import { importEncryptedExport } from "./native-import";
import { readImport } from "./read-import";

/** Counts how often the page's own thread gets to run a timer while `work` is pending. */
async function pageTicksDuring<T>(work: Promise<T>): Promise<{ result: T; ticks: number }> {
  let ticks = 0;
  const timer = setInterval(() => ticks++, 5);
  try {
    return { result: await work, ticks };
  } finally {
    clearInterval(timer);
  }
}

/** A Postman collection text of many requests with one trailing comma, which only the YAML parser accepts. */
function brokenCollectionText(requests: number): string {
  const items = Array.from({ length: requests }, (_, index) => ({ name: `R${index}`, request: { method: "GET", url: `https://example.com/${index}` } }));
  const text = JSON.stringify({ info: { _postman_id: "1", name: "Broken" }, item: items }, null, 1);
  return text.replace(/}\s*]\s*}$/, "},]}");
}

describe("reading imports in a worker", () => {
  const thread = new NodeKeyOpsWorker("../../import/testing/import-reader-node-worker.ts");
  const read = createImportReader(thread as unknown as ImportReaderWorker);
  afterAll(() => thread.stop());

  it("falls back to the YAML parse for broken JSON with the same result as on the page, which keeps running", async () => {
    const text = brokenCollectionText(2_000);
    expect(() => JSON.parse(text)).toThrow();
    const { result: reading, ticks } = await pageTicksDuring(read(text));
    expect(reading).toMatchObject({ state: "ready", format: "postman-collection", result: { name: "Broken" } });
    const inPage = readImport(text);
    const names = (value: typeof reading) => (value.state === "ready" ? value.result.items.map((item) => item.payload.name) : []);
    expect(names(reading)).toEqual(names(inPage));
    expect(names(reading)).toHaveLength(2_001);
    expect(ticks).toBeGreaterThan(0);
  });

  it.each([
    ["garbage", "{ not: [json", /^The file is not valid JSON or YAML \(.+\)\.$/],
    ["an empty text", "", /^Not a supported format/],
  ])("answers %s with the importer's message", async (_case, text, message) => {
    const reading = await read(text);
    expect(reading.state).toBe("error");
    if (reading.state === "error") expect(reading.message).toMatch(message);
  });

  it("gives a sealed export back locked, waiting for its passphrase", async () => {
    const reading = await read(JSON.stringify({ format: "velorn", version: 1, encrypted: true, kdf: {}, nonce: "n", data: "d" }));
    expect(reading).toMatchObject({ state: "locked", detected: { format: "native-encrypted" } });
  });
});

describe("an import worker that dies", () => {
  it("ends the waiting read with an error and reads later texts on the page", async () => {
    const dying = new NodeKeyOpsWorker("./dying-worker.ts");
    const read = createImportReader(dying as unknown as ImportReaderWorker);
    expect(await read("{}")).toEqual({ state: "error", message: IMPORT_WORKER_FAILED_MESSAGE });
    expect(await read(JSON.stringify({ name: "E", values: [], _postman_variable_scope: "globals" }))).toMatchObject({ state: "ready", format: "postman-environment" });
    await dying.stop();
  });
});

describe("opening a sealed export in the key worker", () => {
  const PASSPHRASE = "a long enough passphrase";
  const worker = new NodeKeyOpsWorker("./key-worker-entry.ts");
  const keyOps = createKeyOpsClient(() => worker);
  let hostile: EncryptedExportFile;
  let key: Uint8Array;

  beforeAll(async () => {
    const sodium = await readyCrypto();
    // The most passes a file may ask for; the memory stays at the floor to keep the test light.
    const kdf = { alg: "argon2id13" as const, salt: sodium.to_base64(sodium.randombytes_buf(16), sodium.base64_variants.ORIGINAL), opsLimit: KDF_OPS_LIMIT_MAX, memLimit: KDF_MEM_LIMIT_MIN };
    const file = buildNativeExport("collection", "Sealed", "1.0.0", [{ id: "c", type: "collection", parentId: null, sortKey: "a0", payload: { name: "Sealed ✓" } }]);
    key = derivePassphraseKey(PASSPHRASE, kdf);
    const sealed = aeadSeal(key, jsonToBytes(file), EXPORT_AAD);
    hostile = { format: "velorn", version: 1, encrypted: true, kdf, nonce: sealed.nonce, data: sealed.ciphertext };
  });
  afterAll(() => worker.stop());

  it("derives the key in the worker while the page keeps running, and reads the export", async () => {
    const { result, ticks } = await pageTicksDuring(importEncryptedExport(hostile, PASSPHRASE, keyOps));
    expect(result).toMatchObject({ kind: "collection", name: "Sealed ✓" });
    expect(worker.requests.map((request) => request.op)).toContain("decryptExport");
    expect(ticks).toBeGreaterThan(0);
  });

  it("answers a wrong passphrase with the passphrase message", async () => {
    const error = await rejectionOf(importEncryptedExport(hostile, "the wrong passphrase", keyOps));
    expect(error).toBeInstanceOf(WrongPassphraseError);
    expect(error.message).toBe("That passphrase is incorrect.");
  });

  it.each([
    ["more passes than allowed", { opsLimit: KDF_OPS_LIMIT_MAX + 1 }],
    ["more memory than allowed", { memLimit: KDF_MEM_LIMIT_MAX * 2 }],
    ["another algorithm", { alg: "argon2i13" }],
  ])("refuses %s before any hashing", async (_case, kdf) => {
    const sent = worker.requests.length;
    const error = await rejectionOf(importEncryptedExport({ ...hostile, kdf: { ...hostile.kdf, ...kdf } }, PASSPHRASE, keyOps));
    expect(error).toBeInstanceOf(ImportError);
    expect(error.message).toBe("Not a valid Velorn export (version 1).");
    expect(worker.requests).toHaveLength(sent);
  });

  it("reports a sealed text that is not an export as damaged", async () => {
    const sealed = aeadSeal(key, new TextEncoder().encode("not json"), EXPORT_AAD);
    const error = await rejectionOf(importEncryptedExport({ ...hostile, nonce: sealed.nonce, data: sealed.ciphertext }, PASSPHRASE, keyOps));
    expect(error).toBeInstanceOf(ImportError);
    expect(error.message).toBe("This export could not be opened: it is damaged or not a Velorn export.");
  });
});
