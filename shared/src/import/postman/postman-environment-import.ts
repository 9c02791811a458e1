import { asText, importName, isJsonObject, makeVariable, objectEntries, parseJson } from "../convert";
import { ImportBuilder } from "../import-builder";
import { ImportError } from "../import-error";
import type { ImportResult } from "../import-result";

/** Reads a Postman environment or globals file (or its JSON text) into one environment. */
export function importPostmanEnvironment(input: unknown): ImportResult {
  const doc = typeof input === "string" ? parseJson(input) : input;
  if (!isJsonObject(doc) || !Array.isArray(doc.values)) throw new ImportError("Not a Postman environment.");
  const builder = new ImportBuilder();
  const name = importName(doc.name, "Imported environment");
  const variables = objectEntries(doc.values).map((value) =>
    makeVariable(asText(value.key), asText(value.value), { enabled: value.enabled !== false, secret: value.type === "secret" }),
  );
  if (builder.add("environment", null, { name, variables }) === null) {
    throw new ImportError(builder.warnings[0] ?? "The environment could not be read.");
  }
  return { kind: "environment", name, items: builder.items, warnings: builder.warnings };
}
