// @vitest-environment node
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { DEVICE_ID_KEY } from "../api/device-identity";
import { REFRESH_TOKEN_KEY } from "./desktop-token-store";

// The host reads the secrets the start reads before the page asks for them, by name. A key renamed
// on one side alone would still work, but every start would wait for the keyring again: the host's
// list is read as written and held against the page's names.
const here = path.dirname(fileURLToPath(import.meta.url));
const hostRun = path.resolve(here, "../../../host/src/lib/run.cpp");

describe("the secrets the start reads", () => {
  it("are the ones the host reads ahead of the page", () => {
    const source = readFileSync(hostRun, "utf8");
    const list = /kStartUpSecrets = \{([^}]*)\}/.exec(source)?.[1] ?? "";
    const keys = [...list.matchAll(/"([^"]+)"/g)].map((match) => match[1]);
    expect(keys.sort()).toEqual([DEVICE_ID_KEY, REFRESH_TOKEN_KEY].sort());
  });
});
