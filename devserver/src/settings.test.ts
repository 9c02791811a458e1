import { describe, expect, it } from "vitest";
import { settingsFromEnvironment } from "./settings";

describe("settings from the environment", () => {
  it("defaults to port 4000, the given database file and no test hooks", () => {
    expect(settingsFromEnvironment({}, "/tmp/dev.sqlite")).toEqual({
      port: 4000,
      databasePath: "/tmp/dev.sqlite",
      testMode: false,
      accessTokenTtlSec: 900,
      jwtSecret: null,
      updateManifestPath: null,
      printMail: true,
    });
  });

  it("reads every variable", () => {
    const settings = settingsFromEnvironment(
      {
        VELORN_DEVSERVER_PORT: "4100",
        VELORN_DEVSERVER_DB: ":memory:",
        VELORN_DEVSERVER_TEST_MODE: "1",
        VELORN_DEVSERVER_ACCESS_TOKEN_TTL: "120",
        VELORN_DEVSERVER_JWT_SECRET: "x".repeat(32),
        VELORN_DEVSERVER_UPDATE_MANIFEST: "/tmp/latest.json",
      },
      "/unused",
    );
    expect(settings).toMatchObject({ port: 4100, databasePath: ":memory:", testMode: true, accessTokenTtlSec: 120, updateManifestPath: "/tmp/latest.json" });
  });

  it.each([
    ["VELORN_DEVSERVER_PORT", "70000"],
    ["VELORN_DEVSERVER_PORT", "four"],
    ["VELORN_DEVSERVER_TEST_MODE", "yes"],
    ["VELORN_DEVSERVER_ACCESS_TOKEN_TTL", "0"],
    ["VELORN_DEVSERVER_JWT_SECRET", "short"],
  ])("refuses %s=%s", (name, value) => {
    expect(() => settingsFromEnvironment({ [name]: value }, "/unused")).toThrow(name);
  });
});
