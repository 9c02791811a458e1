import { MfaChallengeResponse, TotpSetupResponse } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { advanceClock, deviceInfo, freshIdentity, lastCode, signUp } from "./support/accounts";
import { call, errorOf } from "./support/http";
import { startTestServer, useTestServer } from "./support/server";

// Expiries passed by moving the test server's clock, never by waiting.
const server = useTestServer();

describe("the test clock", () => {
  it("moves the server's time forward and refuses anything but a positive number of milliseconds", async () => {
    const before = Date.now();
    const moved = await call(server.origin, "POST", "/__test/clock", { body: { advanceMs: 3_600_000 } });
    expect(moved.status).toBe(200);
    expect(Date.parse(moved.body.now)).toBeGreaterThanOrEqual(before + 3_600_000);
    for (const advanceMs of [0, -1, 1.5, "60000"]) {
      expect(errorOf(await call(server.origin, "POST", "/__test/clock", { body: { advanceMs } })).code).toBe("VALIDATION_ERROR");
    }
  });

  it("is not there outside test mode", async () => {
    const plain = await startTestServer({ testMode: false });
    try {
      expect((await call(plain.origin, "POST", "/__test/clock", { body: { advanceMs: 1000 } })).status).toBe(404);
    } finally {
      await plain.close();
    }
  });
});

describe("expiries", () => {
  it("lets a mailed code lapse after ten minutes", async () => {
    const identity = freshIdentity();
    await call(server.origin, "POST", "/v1/auth/signup", { body: identity });
    const code = await lastCode(server.origin, identity.email);
    await advanceClock(server.origin, 600_000);
    const verify = await call(server.origin, "POST", "/v1/auth/signup/verify", { body: { email: identity.email, code, password: identity.password, device: deviceInfo() } });
    expect(errorOf(verify)).toMatchObject({ status: 400, code: "OTP_EXPIRED" });
  });

  it("ends a second-factor challenge after ten minutes", async () => {
    const account = await signUp(server.origin);
    const setup = TotpSetupResponse.parse((await call(server.origin, "POST", "/v1/me/mfa/totp/setup", { token: account.accessToken })).body);
    expect(setup.secret).not.toBe("");
    const totp = async () => (await call(server.origin, "GET", `/__test/totp?email=${encodeURIComponent(account.email)}`)).body.code as string;
    expect((await call(server.origin, "POST", "/v1/me/mfa/totp/enable", { token: account.accessToken, body: { code: await totp() } })).status).toBe(200);
    const login = await call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password: account.password, device: account.device } });
    const { mfaToken } = MfaChallengeResponse.parse(login.body);
    await advanceClock(server.origin, 600_000);
    const verify = await call(server.origin, "POST", "/v1/auth/mfa/verify", { body: { method: "totp", code: await totp(), mfaToken, device: account.device } });
    expect(errorOf(verify)).toMatchObject({ status: 401, code: "MFA_TOKEN_INVALID" });
  });

  it("lets a hand-off code lapse after two minutes, and its browser session after an hour", async () => {
    const account = await signUp(server.origin);
    const handoff = async () => (await call(server.origin, "POST", "/v1/auth/web-handoff", { token: account.accessToken })).body.code as string;
    const exchange = (code: string) => call(server.origin, "POST", "/v1/auth/web-handoff/exchange", { body: { code } });
    const late = await handoff();
    await advanceClock(server.origin, 120_000);
    expect(errorOf(await exchange(late))).toMatchObject({ status: 400, code: "INVALID_GRANT" });

    const fresh = await call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password: account.password, device: account.device } });
    account.accessToken = fresh.body.tokens.accessToken;
    const web = (await exchange(await handoff())).body.accessToken as string;
    const options = () => call(server.origin, "POST", "/v1/me/passkeys/register/options", { token: web });
    expect((await options()).status).toBe(200);
    await advanceClock(server.origin, 3_600_000);
    expect(errorOf(await options())).toMatchObject({ status: 401, code: "TOKEN_EXPIRED" });
  });
});
