import { startServer, type RunningServer } from "../../src/app";
import { defaultSettings, type ServerSettings } from "../../src/settings";

/** The real server on an ephemeral loopback port, in test mode, with an in-memory database unless told. */
export function startTestServer(overrides: Partial<ServerSettings> = {}): Promise<RunningServer> {
  return startServer(defaultSettings({ port: 0, testMode: true, databasePath: ":memory:", ...overrides }));
}
