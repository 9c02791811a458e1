import type { BodyDefinition, RawLanguage } from "@velorn/shared";

export const bodyModeOptions: ReadonlyArray<{ mode: BodyDefinition["mode"]; label: string; testId: string }> = [
  { mode: "none", label: "none", testId: "body-mode-none" },
  { mode: "formdata", label: "form-data", testId: "body-mode-formdata" },
  { mode: "urlencoded", label: "x-www-form-urlencoded", testId: "body-mode-urlencoded" },
  { mode: "raw", label: "raw", testId: "body-mode-raw" },
  { mode: "binary", label: "binary", testId: "body-mode-binary" },
];

export const rawLanguageLabels: Readonly<Record<RawLanguage, string>> = {
  json: "JSON",
  text: "Text",
  xml: "XML",
  html: "HTML",
  javascript: "JavaScript",
};
