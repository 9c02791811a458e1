import { z } from "zod";
import { boundedText, textField } from "./fields";

/** Bounds of a row's texts in UTF-16 code units, for the fields and checks that stop at them. */
export const ROW_KEY_MAX = 1_024;
export const ROW_VALUE_MAX = 100_000;
export const ROW_DESCRIPTION_MAX = 1_024;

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
