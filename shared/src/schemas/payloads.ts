import { z } from "zod";
import { AUTH_TEXT_MAX, HttpMethod, ItemName, listField, textField, utf16Length, type ItemType } from "./fields";
import { RequestAuth } from "./request-auth";
import { BodyDefinition, RequestSettings, Scripts } from "./request-parts";
import { KeyValueRow, VariableRow } from "./rows";

const schemaVersion = z.literal(1).default(1);
const description = textField(AUTH_TEXT_MAX);
const url = textField(8_192);

/** A collection heads the inheritance chain, so it has to name its own authentication. */
const CollectionAuth = RequestAuth.refine((auth) => auth.type !== "inherit", {
  message: "Collections cannot inherit auth",
});

export const CollectionPayload = z.object({
  schemaVersion,
  name: ItemName,
  description,
  auth: CollectionAuth.default(() => ({ type: "none" as const })),
  variables: listField(VariableRow),
  scripts: Scripts.prefault({}),
});
export type CollectionPayload = z.infer<typeof CollectionPayload>;

export const FolderPayload = z.object({
  schemaVersion,
  name: ItemName,
  description,
  auth: RequestAuth.default(() => ({ type: "inherit" as const })),
  scripts: Scripts.prefault({}),
});
export type FolderPayload = z.infer<typeof FolderPayload>;

export const RequestPayload = z.object({
  schemaVersion,
  name: ItemName.default("New Request"),
  description,
  method: HttpMethod.default("GET"),
  /** May hold {{variable}} references and :pathVariables. */
  url,
  params: listField(KeyValueRow),
  pathVariables: listField(KeyValueRow),
  headers: listField(KeyValueRow),
  body: BodyDefinition.prefault({}),
  auth: RequestAuth.default(() => ({ type: "inherit" as const })),
  scripts: Scripts.prefault({}),
  settings: RequestSettings.prefault({}),
});
export type RequestPayload = z.infer<typeof RequestPayload>;

/** A response header as received: no id, description or enabled flag. */
const ResponseHeader = z.object({ key: z.string(), value: z.string() });

/** A saved response together with the request that produced it. */
export const ExamplePayload = z.object({
  schemaVersion,
  name: ItemName,
  request: z.object({
    method: HttpMethod.default("GET"),
    url,
    headers: listField(KeyValueRow),
    body: BodyDefinition.prefault({}),
  }),
  response: z.object({
    status: z.int().min(100).max(599),
    statusText: textField(200),
    headers: listField(ResponseHeader),
    body: textField(2_000_000),
    /** How `body` is encoded. */
    bodyEncoding: z.enum(["utf8", "base64"]).default("utf8"),
    responseTimeMs: z.int().min(0).nullable().default(null),
  }),
});
export type ExamplePayload = z.infer<typeof ExamplePayload>;

export const EnvironmentPayload = z.object({
  schemaVersion,
  name: ItemName,
  variables: listField(VariableRow),
});
export type EnvironmentPayload = z.infer<typeof EnvironmentPayload>;

/** The record sealed in a workspace's name; the client always writes an empty `description`. */
export const WorkspaceMeta = z.object({
  schemaVersion,
  name: z.string().trim().check(utf16Length({ min: 1, max: 80 })),
  description: textField(1_000),
});
export type WorkspaceMeta = z.infer<typeof WorkspaceMeta>;

/** The payload schema of each item type. */
export const payloadSchemas = {
  collection: CollectionPayload,
  folder: FolderPayload,
  request: RequestPayload,
  example: ExamplePayload,
  environment: EnvironmentPayload,
} as const satisfies Record<ItemType, z.ZodType>;

export type ItemPayload = z.infer<(typeof payloadSchemas)[ItemType]>;
