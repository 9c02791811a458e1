import { afterAll, beforeAll } from "vitest";
import { startServer, type RunningServer } from "../../src/app";
import { defaultSettings, type ServerSettings } from "../../src/settings";

/** The real server on an ephemeral loopback port, in test mode, with an in-memory database unless told. */
export function startTestServer(overrides: Partial<ServerSettings> = {}): Promise<RunningServer> {
  return startServer(defaultSettings({ port: 0, testMode: true, databasePath: ":memory:", ...overrides }));
}

/**
 * The test server for one test file: started before its tests and hooks, closed after them. Its
 * fields are read inside tests and hooks, once it is up.
 */
export function useTestServer(overrides: Partial<ServerSettings> = {}): Omit<RunningServer, "close"> {
  let server: RunningServer | undefined;
  beforeAll(async () => {
    server = await startTestServer(overrides);
  });
  afterAll(() => server?.close());
  const running = (): RunningServer => {
    if (!server) throw new Error("The test server is read before it has started");
    return server;
  };
  return {
    get origin() {
      return running().origin;
    },
    get port() {
      return running().port;
    },
    get ctx() {
      return running().ctx;
    },
  };
}
