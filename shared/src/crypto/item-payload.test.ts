import { z } from "zod";
import { beforeAll, describe, expect, it } from "vitest";
import { ITEM_TYPES, type ItemType } from "../schemas/fields";
import { payloadSchemas, WorkspaceMeta } from "../schemas/payloads";
import { base64Codec } from "./base64";
import { sealEnvelope } from "./envelope";
import { ENVELOPE_DATA_MAX } from "./envelope-limits";
import { Envelope, type EnvelopeV1 } from "./envelope-schema";
import { EnvelopeAuthenticationError, EnvelopeDecodeError, MissingWorkspaceKeyError, PAYLOAD_TOO_LARGE_MESSAGE, PayloadTooLargeError } from "./errors";
import {
  itemAdditionalData,
  openItemPayload,
  openWorkspaceMeta,
  sealItemPayload,
  sealWorkspaceMeta,
  type ItemCryptoContext,
} from "./item-payload";
import { sealedSizeFits } from "../schemas/sealed-size";
import { expectFailure, type ErrorClass } from "./testing/expect-failure";
import { MapKeyRing } from "./testing/map-key-ring";
import { readyCrypto } from "./testing/ready-crypto";

const WORKSPACE = "01900000-0000-7000-8000-000000000001";
const OTHER_WORKSPACE = "01900000-0000-7000-8000-0000000000ff";
const ITEM = "01900000-0000-7000-8000-000000000002";
const OTHER_ITEM = "01900000-0000-7000-8000-000000000003";

const KEY_V1 = Uint8Array.from({ length: 32 }, (_, index) => index);
const KEY_V2 = Uint8Array.from({ length: 32 }, (_, index) => 255 - index);

let ring: MapKeyRing;
beforeAll(async () => {
  await readyCrypto();
  // The other workspace holds the same key bytes, so only the additional data can keep its items apart.
  ring = new MapKeyRing().set(WORKSPACE, 1, KEY_V1).set(WORKSPACE, 2, KEY_V2).set(OTHER_WORKSPACE, 2, KEY_V2);
});

function context(overrides: Partial<ItemCryptoContext> = {}): ItemCryptoContext {
  return { workspaceId: WORKSPACE, itemId: ITEM, type: "request", keyRing: ring, ...overrides };
}

describe("itemAdditionalData", () => {
  it("binds items to workspace, item and type, and names to their workspace", () => {
    expect(itemAdditionalData(context({ type: "folder" }))).toBe(`vn1|${WORKSPACE}|${ITEM}|folder`);
    expect(itemAdditionalData(context({ type: "workspace", itemId: WORKSPACE }))).toBe(`vn1|${WORKSPACE}|workspace|meta`);
  });

  it("binds an item payload to the state it is sealed for when one is named", () => {
    expect(itemAdditionalData(context({ state: { version: 3, parentId: OTHER_ITEM } }))).toBe(`vn1|${WORKSPACE}|${ITEM}|request|3|${OTHER_ITEM}`);
    expect(itemAdditionalData(context({ type: "collection", state: { version: 1, parentId: null } }))).toBe(`vn1|${WORKSPACE}|${ITEM}|collection|1|`);
  });

  it("seals a frozen golden envelope, which must open for as long as data exists", () => {
    const nonce = Uint8Array.from({ length: 24 }, (_, index) => 0xa0 + index);
    const golden = {
      v: 1,
      kv: 1,
      nonce: "oKGio6SlpqeoqaqrrK2ur7CxsrO0tba3",
      data: "Ps55ft84yc03Cl/6GF/N4gGbsw7EZ6e8P3qpoIjPmlO/pddPD+pTJUSqScbOrKJzwYEM",
    } as const;
    const value = { schemaVersion: 1, name: "Golden" };

    expect(sealEnvelope(KEY_V1, 1, itemAdditionalData(context()), value, nonce)).toEqual(golden);
    expect(openItemPayload(context(), golden, z.unknown())).toEqual(value);
  });
});

describe("sealItemPayload and openItemPayload", () => {
  // The least each type needs; everything else comes from the schema's defaults.
  const minimalPayloads: Record<ItemType, object> = {
    collection: { name: "Shop API" },
    folder: { name: "Orders" },
    request: { name: "List orders" },
    example: { name: "Two orders", request: {}, response: { status: 200 } },
    environment: { name: "Staging" },
  };

  it.each(ITEM_TYPES)("round-trips a %s payload, filled with its defaults", (type) => {
    const schema = payloadSchemas[type];
    const payload = schema.parse(minimalPayloads[type]);
    const sealed = sealItemPayload(context({ type }), payload);

    expect(sealed.kv).toBe(2);
    expect(openItemPayload(context({ type }), sealed, schema)).toEqual(payload);
  });

  it("round-trips a workspace name", () => {
    const meta = WorkspaceMeta.parse({ name: "Platform team" });
    const sealed = sealWorkspaceMeta(WORKSPACE, ring, meta);
    expect(openWorkspaceMeta(WORKSPACE, ring, sealed)).toEqual(meta);
  });

  it("fills defaults and drops unknown keys of an opened payload", () => {
    const sealed = sealWorkspaceMeta(WORKSPACE, ring, { schemaVersion: 1, name: "  Team  ", extra: 1 } as never);
    expect(openWorkspaceMeta(WORKSPACE, ring, sealed)).toEqual({ schemaVersion: 1, name: "Team", description: "" });
  });

  it("refuses a payload that does not match its schema", () => {
    const sealed = sealItemPayload(context({ type: "workspace", itemId: WORKSPACE }), { name: "" });
    const failure = expectFailure(
      () => openWorkspaceMeta(WORKSPACE, ring, sealed),
      EnvelopeDecodeError,
      "Payload does not match its schema",
    );
    expect(failure.cause).toBeInstanceOf(z.ZodError);
  });

  it("keeps an item envelope and a workspace-name envelope apart", () => {
    const itemEnvelope = sealItemPayload(context({ itemId: WORKSPACE }), { schemaVersion: 1, name: "x" });
    expectFailure(() => openWorkspaceMeta(WORKSPACE, ring, itemEnvelope), EnvelopeDecodeError, "This item can’t be decrypted");
  });
});

describe("an envelope moved or tampered with", () => {
  let sealed: EnvelopeV1;
  beforeAll(() => {
    sealed = sealItemPayload(context(), { schemaVersion: 1, name: "Orders" });
  });

  const flipFirstBit = (text: string) => {
    const bytes = base64Codec.decode(text);
    bytes[0]! ^= 1;
    return base64Codec.encode(bytes);
  };

  const cases: Array<[string, () => [ItemCryptoContext, Envelope], ErrorClass, string]> = [
    ["opened in another workspace", () => [context({ workspaceId: OTHER_WORKSPACE }), sealed], EnvelopeDecodeError, "This item can’t be decrypted"],
    ["opened as another item", () => [context({ itemId: OTHER_ITEM }), sealed], EnvelopeDecodeError, "This item can’t be decrypted"],
    ["opened as another type", () => [context({ type: "folder" }), sealed], EnvelopeDecodeError, "This item can’t be decrypted"],
    ["relabelled with another key version", () => [context(), { ...sealed, kv: 1 }], EnvelopeDecodeError, "This item can’t be decrypted"],
    ["relabelled with a version the ring lacks", () => [context(), { ...sealed, kv: 3 }], MissingWorkspaceKeyError, `No key v3 for workspace ${WORKSPACE}`],
    ["with one bit of data flipped", () => [context(), { ...sealed, data: flipFirstBit(sealed.data) }], EnvelopeDecodeError, "This item can’t be decrypted"],
    ["with one bit of the nonce flipped", () => [context(), { ...sealed, nonce: flipFirstBit(sealed.nonce) }], EnvelopeDecodeError, "This item can’t be decrypted"],
    ["with its data truncated", () => [context(), { ...sealed, data: sealed.data.slice(0, -4) }], EnvelopeDecodeError, "This item can’t be decrypted"],
    ["with data shorter than a tag", () => [context(), { ...sealed, data: "AAAA" }], EnvelopeDecodeError, "This item can’t be decrypted"],
    ["with a nonce that is not base64", () => [context(), { ...sealed, nonce: "!".repeat(32) }], EnvelopeDecodeError, "This item can’t be decrypted"],
  ];

  it.each(cases)("fails when %s", (_label, build, errorClass, message) => {
    const [openContext, envelope] = build();
    expectFailure(() => openItemPayload(openContext, envelope, z.unknown()), errorClass, message);
  });

  it("reports a missing key version as an envelope failure too", () => {
    const failure = expectFailure(
      () => openItemPayload(context(), { ...sealed, kv: 3 }, z.unknown()),
      MissingWorkspaceKeyError,
      `No key v3 for workspace ${WORKSPACE}`,
    );
    expect(failure).toBeInstanceOf(EnvelopeDecodeError);
    expect(failure.name).toBe("MissingWorkspaceKeyError");
  });
});

describe("an envelope bound to an item state", () => {
  const state = { version: 2, parentId: OTHER_ITEM };
  let sealed: EnvelopeV1;
  beforeAll(() => {
    sealed = sealItemPayload(context({ state }), { schemaVersion: 1, name: "Orders" });
  });

  it("opens as that state only", () => {
    expect(openItemPayload(context({ state }), sealed, z.unknown())).toEqual({ schemaVersion: 1, name: "Orders" });
  });

  it.each([
    ["served as a later version", { state: { ...state, version: 3 } }],
    ["served under another parent", { state: { ...state, parentId: ITEM } }],
    ["served at the root", { state: { ...state, parentId: null } }],
    ["opened in the form without a state", {}],
  ])("does not open %s", (_label, overrides) => {
    expectFailure(() => openItemPayload(context(overrides), sealed, z.unknown()), EnvelopeAuthenticationError, "This item can’t be decrypted");
  });
});

describe("keys and versions", () => {
  it("seals with the ring's highest version", () => {
    const sealed = sealItemPayload(context(), {});
    expect(sealed.kv).toBe(2);
    expect(openItemPayload(context({ keyRing: new MapKeyRing().set(WORKSPACE, 2, KEY_V2) }), sealed, z.unknown())).toEqual({});
  });

  it("cannot seal without a key for the workspace", () => {
    const failure = expectFailure(
      () => sealItemPayload(context({ keyRing: new MapKeyRing() }), {}),
      MissingWorkspaceKeyError,
      `No key for workspace ${WORKSPACE}`,
    );
    expect(failure).toBeInstanceOf(EnvelopeDecodeError);
  });
});

describe("version-0 envelopes", () => {
  const plain = { v: 0 as const, data: Buffer.from('{"schemaVersion":1,"name":"Plain"}').toString("base64") };

  it("are refused", () => {
    expectFailure(() => openItemPayload(context(), plain, z.unknown()), EnvelopeDecodeError, "Plaintext envelopes are not accepted");
  });

  it("are read only when plaintext is explicitly allowed", () => {
    expect(openWorkspaceMetaAllowingPlaintext()).toEqual({ schemaVersion: 1, name: "Plain", description: "" });
  });

  function openWorkspaceMetaAllowingPlaintext() {
    return openItemPayload(
      context({ type: "workspace", itemId: WORKSPACE, allowPlaintext: true }),
      plain,
      WorkspaceMeta,
    );
  }
});

describe("payload size", () => {
  // A JSON string of n characters seals to 4 * ceil((n + 2 + 16) / 3) characters of data.
  const longestFitting = (ENVELOPE_DATA_MAX / 4) * 3 - 16 - 2;
  // {"body":"…"} adds 11 bytes around the emoji.
  const emojiAtCap = Math.floor((longestFitting + 2 - 11) / 4);

  it("seals a payload whose data reaches the reply cap exactly", () => {
    const sealed = sealItemPayload(context(), "x".repeat(longestFitting));
    expect(sealed.data).toHaveLength(ENVELOPE_DATA_MAX);
    expect(Envelope.safeParse(sealed).success).toBe(true);
  });

  it("refuses a payload that could never be read back from the server", () => {
    const refusal = expectFailure(
      () => sealItemPayload(context(), "x".repeat(longestFitting + 1)),
      PayloadTooLargeError,
      PAYLOAD_TOO_LARGE_MESSAGE,
    );
    expect(refusal.name).toBe("PayloadTooLargeError");
    expect(refusal.message).toContain("it would exceed 2,800,000 characters.");
  });

  // Editors ask the prediction before queueing an edit; it must refuse exactly what sealing refuses.
  it.each([
    ["ASCII at the cap", "x".repeat(longestFitting)],
    ["ASCII one past the cap", "x".repeat(longestFitting + 1)],
    ["two-byte letters at the cap", "é".repeat(longestFitting / 2)],
    ["two-byte letters one past the cap", "é".repeat(longestFitting / 2) + "x"],
    ["four-byte emoji in a record at the cap", { body: "😀".repeat(emojiAtCap) }],
    ["four-byte emoji in a record one past the cap", { body: "😀".repeat(emojiAtCap + 1) }],
  ])("predicts the sealer's verdict for %s", (_label, value) => {
    const sealed = () => sealItemPayload(context(), value);
    if (sealedSizeFits(value)) expect(sealed().data.length).toBeLessThanOrEqual(ENVELOPE_DATA_MAX);
    else expect(sealed).toThrow(PayloadTooLargeError);
  });
});
