import { z } from "zod";
import { boundedText, textField } from "./fields";

/** Bounds of a row's texts in UTF-16 code units, for the fields and checks that stop at them. */
export const ROW_KEY_MAX = 1_024;
export const ROW_VALUE_MAX = 100_000;
export const ROW_DESCRIPTION_MAX = 1_024;
/** The same bounds by field, where typing stops at them. */
export const ROW_TEXT_MAX = { key: ROW_KEY_MAX, value: ROW_VALUE_MAX, description: ROW_DESCRIPTION_MAX } as const;

const count = (n: number) => n.toLocaleString("en-US");

/**
 * The first of a row's texts over its bound, with the bound, as "value is longer than 100,000
 * characters"; undefined for a row every stored document can hold.
 */
export function rowOverBound(row: { key: string; value: string; description?: string }): string | undefined {
  if (row.key.length > ROW_KEY_MAX) return `key is longer than ${count(ROW_KEY_MAX)} characters`;
  if (row.value.length > ROW_VALUE_MAX) return `value is longer than ${count(ROW_VALUE_MAX)} characters`;
  if ((row.description ?? "").length > ROW_DESCRIPTION_MAX) return `description is longer than ${count(ROW_DESCRIPTION_MAX)} characters`;
  return undefined;
}

// A key long enough to be refused would fill a message on its own.
const SHOWN_KEY_MAX = 60;

/** A row's key as a message names it, cut short past 60 characters. */
export const shownKey = (key: string) => (key.length > SHOWN_KEY_MAX ? `${key.slice(0, SHOWN_KEY_MAX)}…` : key);

const rowFields = {
  id: boundedText({ min: 1, max: 64 }),
  key: textField(ROW_KEY_MAX),
  value: textField(ROW_VALUE_MAX),
  description: textField(ROW_DESCRIPTION_MAX),
  enabled: z.boolean().default(true),
};

/** Query parameters, path variables, headers and url-encoded body fields. */
export const KeyValueRow = z.object(rowFields);
export type KeyValueRow = z.infer<typeof KeyValueRow>;

/** Variables of collections and environments; `secret` values are masked on screen. */
export const VariableRow = z.object({ ...rowFields, secret: z.boolean().default(false) });
export type VariableRow = z.infer<typeof VariableRow>;

/** Multipart form fields; a file row may still wait for its file (`filePath` null). */
export const FormDataRow = z.object({
  ...rowFields,
  kind: z.enum(["text", "file"]).default("text"),
  filePath: boundedText({ max: 4_096 }).nullable().default(null),
  contentType: textField(255),
});
export type FormDataRow = z.infer<typeof FormDataRow>;
