import { z } from "zod";
import { boundedText, textField } from "./fields";

const rowFields = {
  id: boundedText({ min: 1, max: 64 }),
  key: textField(1_024),
  value: textField(100_000),
  description: textField(1_024),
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
