// @vitest-environment node
import { base64Codec, cryptoLib } from "@velorn/shared";
import { jsonToBytes } from "@velorn/shared/crypto/json-bytes";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { openInvitationName, sealInvitationName } from "./invitation-name";
import { confirmedKeyForEmail, confirmMemberKey, type MemberKeyPins } from "./member-key-pins";
import { generateWorkspaceKey, sealWorkspaceKey } from "./workspace-keys";

beforeAll(readyCrypto);

const WORKSPACE = "01890a5d-ac96-774b-bcce-b302099a0001";
const OTHER_WORKSPACE = "01890a5d-ac96-774b-bcce-b302099a0002";

function keyPair() {
  const pair = cryptoLib().crypto_box_keypair();
  return { publicKey: base64Codec.encode(pair.publicKey), privateKey: pair.privateKey };
}

/** Whatever a server could put in the field: anyone may seal to a public key. */
const sealedRaw = (content: unknown, publicKey: string) =>
  base64Codec.encode(cryptoLib().crypto_box_seal(content instanceof Uint8Array ? content : jsonToBytes(content), base64Codec.decode(publicKey)));

describe("the workspace name an invitation carries", () => {
  it("opens for the invitee, trimmed, under the workspace it was sealed for", () => {
    const invitee = keyPair();
    const sealed = sealInvitationName(WORKSPACE, "  Design API ", invitee.publicKey);
    expect(JSON.stringify(sealed)).not.toContain("Design");
    expect(openInvitationName(sealed, WORKSPACE, invitee)).toBe("Design API");
  });

  it("refuses to seal what is not a workspace name", () => {
    const invitee = keyPair();
    expect(() => sealInvitationName(WORKSPACE, "   ", invitee.publicKey)).toThrow();
    expect(() => sealInvitationName(WORKSPACE, "x".repeat(81), invitee.publicKey)).toThrow();
  });

  // A lying server hands over the field unchecked; each of these shows no name, and none throws.
  it.each<[string, (invitee: ReturnType<typeof keyPair>) => string | undefined]>([
    ["no sealed name", () => undefined],
    ["a name sealed to someone else's key", () => sealInvitationName(WORKSPACE, "Payroll", keyPair().publicKey)],
    ["another workspace's sealed name, moved onto this invitation", (invitee) => sealInvitationName(OTHER_WORKSPACE, "Payroll", invitee.publicKey)],
    ["text that is not base64", () => "not base64!"],
    ["random bytes", () => base64Codec.encode(cryptoLib().randombytes_buf(120))],
    ["a sealed workspace key", (invitee) => sealWorkspaceKey(generateWorkspaceKey(), invitee.publicKey)],
    ["sealed bytes that are not UTF-8", (invitee) => sealedRaw(new Uint8Array([0xff, 0xfe, 0x7b]), invitee.publicKey)],
    ["a sealed name of another use", (invitee) => sealedRaw({ use: "recovery", workspaceId: WORKSPACE, name: "Payroll" }, invitee.publicKey)],
    ["a sealed name too long to be one", (invitee) => sealedRaw({ use: "invitation-name", workspaceId: WORKSPACE, name: "x".repeat(81) }, invitee.publicKey)],
    ["a sealed blank name", (invitee) => sealedRaw({ use: "invitation-name", workspaceId: WORKSPACE, name: "  " }, invitee.publicKey)],
  ])("shows no name for %s", (_, field) => {
    const invitee = keyPair();
    expect(openInvitationName(field(invitee), WORKSPACE, invitee)).toBeNull();
  });
});

describe("the key an invitation's name is sealed to", () => {
  const ben = { userId: "01890a5d-ac96-774b-bcce-b30209900001", email: "Ben@Example.org", publicKey: "ben-key" };

  it("is a key confirmed for that address in any workspace, whatever its case", () => {
    const confirmed = confirmMemberKey(null, ben);
    expect(confirmed[ben.userId]).toEqual({ publicKey: "ben-key", confirmed: true, email: "ben@example.org" });
    expect(confirmedKeyForEmail([null, confirmed], " BEN@example.org")).toBe("ben-key");
    expect(confirmedKeyForEmail([confirmed, confirmed], "ben@example.org")).toBe("ben-key");
  });

  it.each<[string, MemberKeyPins[]]>([
    ["only listed, never confirmed", [{ [ben.userId]: { publicKey: "ben-key", confirmed: false } }]],
    ["confirmed before pins kept the address", [{ [ben.userId]: { publicKey: "ben-key", confirmed: true } }]],
    ["confirmed for another address", [confirmMemberKey(null, { ...ben, email: "carol@example.org" })]],
    ["confirmed as two different keys", [confirmMemberKey(null, ben), confirmMemberKey(null, { ...ben, publicKey: "other-key" })]],
  ])("is none for a person %s", (_, pins) => {
    expect(confirmedKeyForEmail(pins, "ben@example.org")).toBeNull();
  });
});
