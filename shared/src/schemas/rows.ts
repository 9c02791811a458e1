import { z } from "zod";
import { boundedText, textField } from "./fields";

/** Bounds of a row's texts in UTF-16 code units, for the fields and checks that stop at them. */
export const ROW_KEY_MAX = 1_024;
export const ROW_VALUE_MAX = 100_000;
export const ROW_DESCRIPTION_MAX = 1_024;
/** The same bounds by field, where typing stops at them. */
export const ROW_TEXT_MAX = { key: ROW_KEY_MAX, value: ROW_VALUE_MAX, description: ROW_DESCRIPTION_MAX } as const;

/** How a message names a text over its bound: "value is longer than 100,000 characters". */
export const longerThan = (field: string, max: number) => `${field} is longer than ${max.toLocaleString("en-US")} characters`;

/** The first of a row's texts over its bound, named as `longerThan` does; undefined for a row every stored document can hold. */
export function rowOverBound(row: { key: string; value: string; description?: string }): string | undefined {
  const field = (["key", "value", "description"] as const).find((name) => (row[name] ?? "").length > ROW_TEXT_MAX[name]);
  return field === undefined ? undefined : longerThan(field, ROW_TEXT_MAX[field]);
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
