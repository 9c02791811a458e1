// Opens an export sealed with the largest key-derivation parameters a file may ask for.
import { parentPort } from "node:worker_threads";
import sodium from "libsodium-wrappers-sumo";
import { aeadSeal } from "../../shared/src/crypto/aead";
import { jsonToBytes } from "../../shared/src/crypto/json-bytes";
import { decryptExport } from "../../shared/src/crypto/export-seal";
import { buildNativeExport, derivePassphraseKey, EXPORT_AAD, initCrypto, KDF_MEM_LIMIT_MAX, KDF_OPS_LIMIT_MAX } from "../../shared/src/index";

await sodium.ready;
initCrypto(sodium);
const kdf = { alg: "argon2id13" as const, salt: sodium.to_base64(sodium.randombytes_buf(16), sodium.base64_variants.ORIGINAL), opsLimit: KDF_OPS_LIMIT_MAX, memLimit: KDF_MEM_LIMIT_MAX };
const file = buildNativeExport("collection", "Sealed", "bench", []);
const sealed = aeadSeal(derivePassphraseKey("bench passphrase", kdf), jsonToBytes(file), EXPORT_AAD);
// Sealing derived the key once already; only the opening below is what a user waits for.
const start = performance.now();
decryptExport({ format: "velorn", version: 1, encrypted: true, kdf, nonce: sealed.nonce, data: sealed.ciphertext }, "bench passphrase");
parentPort!.postMessage(`opened in ${((performance.now() - start) / 1000).toFixed(1)} s of the worker's time`);
