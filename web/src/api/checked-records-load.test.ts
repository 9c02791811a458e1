import { describe, expect, it, vi } from "vitest";
import { REFRESH_TOKEN_KEY } from "../account/desktop-token-store";
import { jsonReply, tokenPair } from "../test/scripted-http";
import { startScriptedPage } from "../test/scripted-page";
import { isPassingServerFault } from "./server-faults";
import { getServices } from "./services";

// The records' code failing to load, as a chunk that cannot be read would.
const load = vi.hoisted(() => ({ fails: true }));
vi.mock("./checked-records", async (original) => {
  if (load.fails) throw new Error("the chunk could not be read");
  return original();
});

describe("the reply records failing to load", () => {
  it("send nothing, keep the session, and load again on the next call", async () => {
    const page = startScriptedPage();
    page.http.on("POST /v1/auth/refresh", jsonReply(200, { tokens: tokenPair("new", Date.now()) }));
    const failure = await getServices().api.refreshTokens().catch((error: unknown) => error);
    expect(failure).toMatchObject({ name: "ApiError", status: 0, code: "NETWORK_ERROR" });
    expect(isPassingServerFault(failure)).toBe(true);
    expect(page.http.count("POST /v1/auth/refresh")).toBe(0);
    expect(page.secureStore.values.get(REFRESH_TOKEN_KEY)).toBe("refresh-stored");

    load.fails = false;
    await getServices().api.refreshTokens();
    expect(page.http.count("POST /v1/auth/refresh")).toBe(1);
    expect(page.secureStore.values.get(REFRESH_TOKEN_KEY)).toBe(tokenPair("new", Date.now()).refreshToken);
  });
});
