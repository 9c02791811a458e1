// Throughput of item payload sealing and opening, and the cost of one passphrase derivation.
import sodium from "libsodium-wrappers-sumo";
import { initCrypto } from "../../shared/src/crypto/crypto-lib";
import { openItemPayload, sealItemPayload, type ItemCryptoContext } from "../../shared/src/crypto/item-payload";
import { derivePassphraseKey, newKdfParams } from "../../shared/src/crypto/passphrase-key";
import { payloadSchemas } from "../../shared/src/schemas/payloads";
import { againstTarget } from "../target.mts";

const ITEMS = 10_000;
const OPEN_TARGET_SECONDS = 0.5;

await sodium.ready;
initCrypto(sodium);

const workspaceId = "01900000-0000-7000-8000-000000000001";
const key = sodium.crypto_aead_xchacha20poly1305_ietf_keygen();
const keyRing = {
  current: () => ({ keyVersion: 1, key }),
  get: (_workspaceId: string, keyVersion: number) => (keyVersion === 1 ? key : undefined),
};
const contexts: ItemCryptoContext[] = Array.from({ length: ITEMS }, (_, index) => ({
  workspaceId,
  itemId: `01900000-0000-7000-8000-${index.toString(16).padStart(12, "0")}`,
  type: "request",
  keyRing,
}));

// A typical request: a URL, a few headers and a small JSON body, about 1 KB of JSON.
const payload = payloadSchemas.request.parse({
  name: "Create order",
  description: "Creates an order for the shop from the cart lines; the shop must be open and every line in stock.",
  method: "POST",
  url: "{{baseUrl}}/v1/shops/:shopId/orders?expand=lines",
  headers: ["Accept", "Content-Type", "X-Request-Id", "X-Client-Version"].map((header, index) => ({ id: `h${index}`, key: header, value: "application/json" })),
  body: { mode: "raw", raw: JSON.stringify({ customer: "c_123", lines: [{ sku: "A-1", quantity: 2 }, { sku: "B-7", quantity: 1 }] }) },
});
const payloadBytes = new TextEncoder().encode(JSON.stringify(payload)).length;

function timed<T>(run: () => T): { result: T; seconds: number } {
  const start = process.hrtime.bigint();
  const result = run();
  return { result, seconds: Number(process.hrtime.bigint() - start) / 1e9 };
}

const seal = timed(() => contexts.map((context) => sealItemPayload(context, payload)));
const open = timed(() => seal.result.map((envelope, index) => openItemPayload(contexts[index]!, envelope, payloadSchemas.request)));
const derive = timed(() => derivePassphraseKey("correct horse battery staple", newKdfParams()));

const perSecond = (seconds: number) => Math.round(ITEMS / seconds).toLocaleString("en-US");
console.log(`payload: ${payloadBytes} bytes of JSON`);
console.log(`sealItemPayload x${ITEMS}: ${seal.seconds.toFixed(3)} s, ${perSecond(seal.seconds)} items/s`);
console.log(
  `openItemPayload x${ITEMS}: ${open.seconds.toFixed(3)} s, ${perSecond(open.seconds)} items/s ` +
    againstTarget(open.seconds, OPEN_TARGET_SECONDS, "s"),
);
console.log(`Argon2id default derivation (3 passes, 64 MiB): ${(derive.seconds * 1000).toFixed(0)} ms`);
