import { base64Codec, cryptoLib, KeyMaterialError } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { WorkspaceKeyRing } from "./key-ring";
import { safetyCode } from "./safety-code";
import { GRANTS_PER_REQUEST, prepareKeyGrants } from "./workspace-key-grants";
import { generateWorkspaceKey, openWorkspaceKey, sealWorkspaceKey } from "./workspace-keys";

beforeAll(readyCrypto);

function keyPair() {
  const pair = cryptoLib().crypto_box_keypair();
  return { publicKey: base64Codec.encode(pair.publicKey), privateKey: pair.privateKey };
}

let own: ReturnType<typeof keyPair>;
beforeAll(() => {
  own = keyPair();
});

describe("sealing workspace keys", () => {
  it("makes 32-byte keys, sealed in 80 bytes that only the member's private key opens", () => {
    const member = keyPair();
    const key = generateWorkspaceKey();
    expect(key).toHaveLength(32);
    const sealed = sealWorkspaceKey(key, member.publicKey);
    expect(base64Codec.decode(sealed)).toHaveLength(80);
    expect(sealWorkspaceKey(key, member.publicKey)).not.toBe(sealed);
    expect(openWorkspaceKey(sealed, member.publicKey, member.privateKey)).toEqual(key);
  });

  it.each([
    ["made for another member", () => sealWorkspaceKey(generateWorkspaceKey(), keyPair().publicKey), "This workspace key could not be opened"],
    ["that is not base64", () => "not base64!", "This workspace key could not be opened"],
    ["cut short", () => sealWorkspaceKey(generateWorkspaceKey(), own.publicKey).slice(0, 40), "This workspace key could not be opened"],
    ["holding 31 bytes", () => base64Codec.encode(cryptoLib().crypto_box_seal(new Uint8Array(31), base64Codec.decode(own.publicKey))), "Workspace key has the wrong length"],
  ])("refuses a sealed key %s", (_case, sealed, message) => {
    const attempt = () => openWorkspaceKey(sealed(), own.publicKey, own.privateKey);
    expect(attempt).toThrow(KeyMaterialError);
    expect(attempt).toThrow(message);
  });

  it.each([["not base64", () => "%%%"], ["31 bytes", () => base64Codec.encode(new Uint8Array(31))], ["empty", () => ""]])(
    "refuses to seal to a public key that is %s",
    (_case, publicKey) => {
      expect(() => sealWorkspaceKey(generateWorkspaceKey(), publicKey())).toThrow(new KeyMaterialError("This member's public key is not valid"));
    },
  );
});

describe("granting keys to members", () => {
  const member = (index: number, overrides: { status?: "active" | "pending_key"; publicKey?: string | null } = {}) => {
    const pair = keyPair();
    return {
      record: { userId: `user-${index}`, status: overrides.status ?? "pending_key", publicKey: overrides.publicKey === undefined ? pair.publicKey : overrides.publicKey },
      privateKey: pair.privateKey,
      publicKey: pair.publicKey,
    };
  };

  it("seals the current key to every waiting member in requests of at most 50, skipping an unusable key", () => {
    const ring = new WorkspaceKeyRing();
    ring.set("ws", 1, generateWorkspaceKey());
    const current = generateWorkspaceKey();
    ring.set("ws", 2, current);
    const waiting = Array.from({ length: 120 }, (_, index) => member(index));
    const broken = member(120, { publicKey: "bm90IGEga2V5" });
    const notGranted = [member(121, { status: "active" }), member(122, { publicKey: null })];

    const { requests, skipped } = prepareKeyGrants("ws", [...waiting.slice(0, 60), broken, ...waiting.slice(60), ...notGranted].map((m) => m.record), ring);

    expect(requests.map((request) => request.grants.length)).toEqual([GRANTS_PER_REQUEST, GRANTS_PER_REQUEST, 20]);
    const grants = requests.flatMap((request) => request.grants);
    expect(grants.map((grant) => grant.userId)).toEqual(waiting.map((m) => m.record.userId));
    for (const [index, grant] of grants.entries()) {
      expect(grant.keyVersion).toBe(2);
      expect(openWorkspaceKey(grant.sealedKey, waiting[index]!.publicKey, waiting[index]!.privateKey)).toEqual(current);
    }
    expect(skipped).toHaveLength(1);
    expect(skipped[0]!.userId).toBe("user-120");
    expect(skipped[0]!.error).toBeInstanceOf(KeyMaterialError);
    expect(skipped[0]!.error.message).toBe("This member's public key is not valid");
  });

  it("grants nothing for a workspace whose key the ring does not hold", () => {
    expect(prepareKeyGrants("ws", [member(1).record], new WorkspaceKeyRing())).toEqual({ requests: [], skipped: [] });
  });
});

describe("the safety code", () => {
  it("is six groups of four lower-case hexadecimal digits, the same for the same key and different for another", () => {
    const [a, b] = [keyPair().publicKey, keyPair().publicKey];
    const code = safetyCode(a);
    expect(code).toMatch(/^[0-9a-f]{4}( [0-9a-f]{4}){5}$/);
    expect(code).toHaveLength(29);
    expect(safetyCode(a)).toBe(code);
    expect(safetyCode(b)).not.toBe(code);
  });

  it("is the start of the key's BLAKE2b-256 hash", () => {
    const publicKey = keyPair().publicKey;
    const digest = cryptoLib().crypto_generichash(32, base64Codec.decode(publicKey), null);
    expect(safetyCode(publicKey).replace(/ /g, "")).toBe(cryptoLib().to_hex(digest).slice(0, 24));
  });

  it("refuses a public key that does not decode", () => {
    expect(() => safetyCode("???")).toThrow(KeyMaterialError);
  });
});
