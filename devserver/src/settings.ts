export interface ServerSettings {
  /** TCP port on 127.0.0.1; 0 picks a free one. */
  port: number;
  /** SQLite file, or ":memory:" for a database that lives as long as the process. */
  databasePath: string;
  /** Enables the test hooks under /__test/. Never on unless asked for. */
  testMode: boolean;
  /** Lifetime of access tokens in seconds. */
  accessTokenTtlSec: number;
  /** Signing secret of access tokens; a random one per start when absent. */
  jwtSecret: string | null;
  /** JSON file served as the update manifest; without one the server reports that there is no update. */
  updateManifestPath: string | null;
  /** Writes every sent e-mail to standard output, so a developer can read the codes. */
  printMail: boolean;
}

export const DEFAULT_PORT = 4000;
export const DEFAULT_ACCESS_TOKEN_TTL_SEC = 900;
const MIN_JWT_SECRET_LENGTH = 32;

export function defaultSettings(overrides: Partial<ServerSettings> = {}): ServerSettings {
  return {
    port: DEFAULT_PORT,
    databasePath: ":memory:",
    testMode: false,
    accessTokenTtlSec: DEFAULT_ACCESS_TOKEN_TTL_SEC,
    jwtSecret: null,
    updateManifestPath: null,
    printMail: false,
    ...overrides,
  };
}

/** Settings from `VELORN_DEVSERVER_*` variables; anything malformed stops the start with a message. */
export function settingsFromEnvironment(env: NodeJS.ProcessEnv, defaultDatabasePath: string): ServerSettings {
  const jwtSecret = env.VELORN_DEVSERVER_JWT_SECRET ?? null;
  if (jwtSecret !== null && jwtSecret.length < MIN_JWT_SECRET_LENGTH) {
    throw new Error(`VELORN_DEVSERVER_JWT_SECRET must be at least ${MIN_JWT_SECRET_LENGTH} characters long.`);
  }
  return defaultSettings({
    port: integerSetting(env, "VELORN_DEVSERVER_PORT", DEFAULT_PORT, 0, 65_535),
    databasePath: env.VELORN_DEVSERVER_DB || defaultDatabasePath,
    testMode: flagSetting(env, "VELORN_DEVSERVER_TEST_MODE"),
    accessTokenTtlSec: integerSetting(env, "VELORN_DEVSERVER_ACCESS_TOKEN_TTL", DEFAULT_ACCESS_TOKEN_TTL_SEC, 1, 86_400),
    jwtSecret,
    updateManifestPath: env.VELORN_DEVSERVER_UPDATE_MANIFEST || null,
    printMail: true,
  });
}

function integerSetting(env: NodeJS.ProcessEnv, name: string, fallback: number, min: number, max: number): number {
  const text = env[name];
  if (text === undefined || text === "") return fallback;
  const value = Number(text);
  if (!Number.isInteger(value) || value < min || value > max) {
    throw new Error(`${name} must be a whole number from ${min} to ${max}, not "${text}".`);
  }
  return value;
}

function flagSetting(env: NodeJS.ProcessEnv, name: string): boolean {
  const text = (env[name] ?? "").toLowerCase();
  if (text === "" || text === "0" || text === "false") return false;
  if (text === "1" || text === "true") return true;
  throw new Error(`${name} must be 1 or 0, not "${env[name]}".`);
}
