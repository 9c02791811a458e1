import { z } from "zod";
import { boundedText, listField, RawLanguage, textField } from "./fields";
import { FormDataRow, KeyValueRow } from "./rows";

export const Scripts = z.object({
  preRequest: textField(100_000),
  postResponse: textField(100_000),
});
export type Scripts = z.infer<typeof Scripts>;

/** The stored body; every mode's content is kept whatever the mode, so switching back loses nothing. */
export const BodyDefinition = z.object({
  mode: z.enum(["none", "raw", "urlencoded", "formdata", "binary"]).default("none"),
  raw: textField(2_000_000),
  rawLanguage: RawLanguage.default("json"),
  urlencoded: listField(KeyValueRow),
  formdata: listField(FormDataRow),
  binary: z.object({ filePath: boundedText({ max: 4_096 }).nullable().default(null) }).prefault({}),
});
export type BodyDefinition = z.infer<typeof BodyDefinition>;

export const RequestSettings = z.object({
  /** null: the device's default time-out applies. */
  timeoutMs: z.int().min(1).max(600_000).nullable().default(null),
  followRedirects: z.boolean().default(true),
  maxRedirects: z.int().min(0).max(50).default(10),
  verifySsl: z.boolean().default(true),
  encodeUrl: z.boolean().default(true),
});
export type RequestSettings = z.infer<typeof RequestSettings>;
