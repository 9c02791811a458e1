import { describe, expect, it } from "vitest";
import type { z } from "zod";
import { ENVELOPE_DATA_MAX } from "../crypto/envelope-limits";
import { Envelope } from "../crypto/envelope-schema";
import { EncryptedExportFile } from "../crypto/export-file-schema";
import { FirstName, LastName, Password, Username } from "./account-fields";
import { RedirectUri, TokenExchangeRequest, WebHandoffExchangeRequest } from "./browser-sign-in-records";
import { PasskeyName } from "./passkey-records";
import { CollectionPayload, ExamplePayload, RequestPayload, WorkspaceMeta } from "./payloads";
import { RequestAuth } from "./request-auth";
import { BodyDefinition, Scripts } from "./request-parts";
import { FormDataRow, KeyValueRow } from "./rows";
import { LoginRequest, RefreshRequest, UsernameAvailabilityQuery } from "./sign-in-records";
import { DeviceInfo } from "./user-records";

const DEVICE = { deviceId: "0190a6b2-7c3d-7e4f-ba5b-6c7d8e9f0a1e", name: "laptop", platform: "linux", appVersion: "1.0.0" };
const KDF = { alg: "argon2id13", salt: "AAAAAAAAAAAAAAAAAAAAAA==", opsLimit: 3, memLimit: 67_108_864 };

interface BoundedField {
  field: string;
  schema: z.ZodType;
  /** Where the text sits in `record`; empty when the schema is the text itself. */
  path: (string | number)[];
  record?: Record<string, unknown>;
  min?: number;
  max?: number;
  trimmed?: boolean;
}

const fields: BoundedField[] = [
  { field: "item name", schema: CollectionPayload, path: ["name"], min: 1, max: 200, trimmed: true },
  { field: "item description", schema: CollectionPayload, path: ["description"], record: { name: "c" }, max: 10_000 },
  { field: "request url", schema: RequestPayload, path: ["url"], max: 8_192 },
  { field: "row id", schema: KeyValueRow, path: ["id"], min: 1, max: 64 },
  { field: "row key", schema: KeyValueRow, path: ["key"], record: { id: "r" }, max: 1_024 },
  { field: "row value", schema: KeyValueRow, path: ["value"], record: { id: "r" }, max: 100_000 },
  { field: "row description", schema: KeyValueRow, path: ["description"], record: { id: "r" }, max: 1_024 },
  { field: "form file path", schema: FormDataRow, path: ["filePath"], record: { id: "r" }, max: 4_096 },
  { field: "form content type", schema: FormDataRow, path: ["contentType"], record: { id: "r" }, max: 255 },
  { field: "script", schema: Scripts, path: ["preRequest"], max: 100_000 },
  { field: "raw body", schema: BodyDefinition, path: ["raw"], max: 2_000_000 },
  { field: "binary file path", schema: BodyDefinition, path: ["binary", "filePath"], record: { binary: {} }, max: 4_096 },
  { field: "auth text", schema: RequestAuth, path: ["token"], record: { type: "bearer" }, max: 10_000 },
  { field: "auth header prefix", schema: RequestAuth, path: ["headerPrefix"], record: { type: "oauth2" }, max: 100 },
  {
    field: "example status text",
    schema: ExamplePayload,
    path: ["response", "statusText"],
    record: { name: "e", request: {}, response: { status: 200 } },
    max: 200,
  },
  { field: "workspace name", schema: WorkspaceMeta, path: ["name"], min: 1, max: 80, trimmed: true },
  { field: "workspace description", schema: WorkspaceMeta, path: ["description"], record: { name: "w" }, max: 1_000 },
  { field: "device name", schema: DeviceInfo, path: ["name"], record: { ...DEVICE }, min: 1, max: 80, trimmed: true },
  { field: "passkey name", schema: PasskeyName, path: [], min: 1, max: 80, trimmed: true },
  { field: "redirect uri", schema: RedirectUri, path: [], min: 1, max: 512 },
  {
    field: "typed password",
    schema: LoginRequest,
    path: ["password"],
    record: { email: "ada@example.org", device: DEVICE },
    min: 1,
    max: 1_024,
  },
  { field: "refresh token", schema: RefreshRequest, path: ["refreshToken"], record: { deviceId: "d" }, min: 1, max: 256 },
  { field: "refresh device id", schema: RefreshRequest, path: ["deviceId"], record: { refreshToken: "t" }, min: 1, max: 64 },
  { field: "username query", schema: UsernameAvailabilityQuery, path: ["username"], max: 100 },
  {
    field: "exchange code",
    schema: TokenExchangeRequest,
    path: ["code"],
    record: { codeVerifier: "v".repeat(43), device: DEVICE },
    min: 16,
    max: 128,
  },
  { field: "hand-off code", schema: WebHandoffExchangeRequest, path: ["code"], min: 16, max: 128 },
  { field: "first name", schema: FirstName, path: [], min: 1, max: 50, trimmed: true },
  { field: "last name", schema: LastName, path: [], max: 50, trimmed: true },
  { field: "new password", schema: Password, path: [], min: 1, max: 1_024 },
  {
    field: "export nonce",
    schema: EncryptedExportFile,
    path: ["nonce"],
    record: { format: "velorn", version: 1, encrypted: true, kdf: KDF, data: "d" },
    min: 1,
    max: 64,
  },
];

/** Texts whose code-point count differs from their UTF-16 length, or matches it only by accident. */
const pieces = [
  ["emoji (surrogate pairs)", "😀"],
  ["emoji sequence joined by ZWJ", "👩‍💻"],
  ["combining marks", "e\u0301\u0308"],
  ["plain letters", "x"],
] as const;

/** A text of exactly `units` UTF-16 code units made of `piece`, topped up with plain letters. */
function textOf(piece: string, units: number): string {
  const text = piece.repeat(Math.floor(units / piece.length)) + "a".repeat(units % piece.length);
  expect(text).toHaveLength(units);
  return text;
}

function withText(entry: BoundedField, text: string): unknown {
  if (entry.path.length === 0) return text;
  const record: Record<string, unknown> = structuredClone(entry.record ?? {});
  let holder = record;
  for (const key of entry.path.slice(0, -1)) holder = (holder[key] ??= {}) as Record<string, unknown>;
  holder[entry.path.at(-1)!] = text;
  return record;
}

function textAt(entry: BoundedField, parsed: unknown): unknown {
  return entry.path.reduce((value, key) => (value as Record<string | number, unknown>)[key], parsed);
}

const boundaries = fields.flatMap((entry) =>
  pieces.flatMap(([pieceName, piece]) => [
    ...(entry.max === undefined ? [] : [{ entry, pieceName, piece, fits: entry.max, over: entry.max + 1 }]),
    ...(entry.min === undefined || entry.min < 2 ? [] : [{ entry, pieceName, piece, fits: entry.min, over: entry.min - 1 }]),
  ]),
);

describe("bounded texts count UTF-16 code units", () => {
  it.each(boundaries)("$entry.field of $fits units of $pieceName fits; $over units do not", ({ entry, piece, fits, over }) => {
    const fitting = textOf(piece, fits);
    const parsed = entry.schema.safeParse(withText(entry, fitting));
    expect(parsed.error?.issues).toBeUndefined();
    expect(textAt(entry, parsed.data)).toBe(fitting);

    const refused = entry.schema.safeParse(withText(entry, textOf(piece, over)));
    expect(refused.success).toBe(false);
    expect(refused.error!.issues[0]!.path).toEqual(entry.path);
  });

  it.each(fields.filter((entry) => entry.trimmed))("$field is trimmed before it is counted", (entry) => {
    const text = textOf("😀", entry.max!);
    const parsed = entry.schema.safeParse(withText(entry, `  ${text}\n`));
    expect(textAt(entry, parsed.data)).toBe(text);
  });

  it("caps a server reply's envelope data by its length in code units", () => {
    const envelope = (data: string) => ({ v: 0, data });
    expect(Envelope.safeParse(envelope("A".repeat(ENVELOPE_DATA_MAX))).success).toBe(true);
    expect(Envelope.safeParse(envelope("A".repeat(ENVELOPE_DATA_MAX + 4))).success).toBe(false);
  });
});

describe("account field messages follow the UTF-16 length", () => {
  const firstMessage = (schema: z.ZodType, value: string) => schema.safeParse(value).error?.issues[0]?.message;

  it.each([
    // Two emoji are four units: long enough, so the letter rule speaks first.
    ["Username", "😀😀", "Must start with a letter", Username],
    ["Username", "😀".repeat(16), "Username must be at most 30 characters", Username],
    ["Username", "ab", "Username must be at least 3 characters", Username],
    ["FirstName", "   ", "Enter your first name", FirstName],
  ])("%s %j gives %j", (_name, value, message, schema) => {
    expect(firstMessage(schema, value)).toBe(message);
  });
});
