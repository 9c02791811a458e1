import type { EnvironmentPayload } from "../schemas/payloads";

/** A Postman environment document of one environment item. */
export function exportPostmanEnvironment(
  environment: { id: string; payload: EnvironmentPayload },
  appVersion: string,
  time: Date = new Date(),
): Record<string, unknown> {
  return {
    id: environment.id,
    name: environment.payload.name,
    values: environment.payload.variables.map((row) => ({
      key: row.key,
      value: row.value,
      type: row.secret ? "secret" : "default",
      enabled: row.enabled,
    })),
    _postman_variable_scope: "environment",
    _postman_exported_at: time.toISOString(),
    _postman_exported_using: `Velorn/${appVersion}`,
  };
}
