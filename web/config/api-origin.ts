// The API origin is compiled in; the environment chooses it at build time.
export const DEFAULT_API_ORIGIN = "http://127.0.0.1:4000";

export function apiBaseUrlDefine(env: NodeJS.ProcessEnv = process.env): Record<string, string> {
  const origin = env.VELORN_API_ORIGIN?.trim() || DEFAULT_API_ORIGIN;
  return { API_BASE_URL: JSON.stringify(origin) };
}
