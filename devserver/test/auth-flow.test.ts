import { RefreshResponse, SignInResponse, SignupResponse, UserDto } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { advanceClock, deviceInfo, freshIdentity, lastCode, signUp } from "./support/accounts";
import { call, errorOf } from "./support/http";
import { callFrom } from "./support/raw-http";
import { useTestServer } from "./support/server";

const server = useTestServer();

function jwtPayload(token: string): { exp: number } {
  return JSON.parse(Buffer.from(token.split(".")[1]!, "base64url").toString("utf8"));
}

describe("sign-up, sign-in, refresh and sign-out", () => {
  it("runs the whole life of a session over real HTTP", async () => {
    const identity = freshIdentity();
    const signup = await call(server.origin, "POST", "/v1/auth/signup", { body: { ...identity, email: ` ${identity.email.toUpperCase()} ` } });
    expect(signup.status).toBe(200);
    expect(SignupResponse.parse(signup.body)).toEqual({ email: identity.email, otpExpiresInSec: 600, resendAvailableInSec: 60 });

    const unverified = await call(server.origin, "POST", "/v1/auth/login", {
      body: { email: identity.email, password: identity.password, device: deviceInfo() },
    });
    expect(errorOf(unverified)).toMatchObject({ status: 403, code: "EMAIL_NOT_VERIFIED" });

    const code = await lastCode(server.origin, identity.email);
    const wrongCode = code === "000000" ? "111111" : "000000";
    const wrong = await call(server.origin, "POST", "/v1/auth/signup/verify", { body: { email: identity.email, code: wrongCode, password: identity.password, device: deviceInfo() } });
    expect(errorOf(wrong)).toEqual({ status: 400, code: "OTP_INVALID", details: { attemptsRemaining: 4 } });

    const device = deviceInfo();
    const verified = await call(server.origin, "POST", "/v1/auth/signup/verify", { body: { email: identity.email, code, password: identity.password, device } });
    expect(verified.status).toBe(200);
    const signedUp = SignInResponse.parse(verified.body);
    expect(signedUp.user).toMatchObject({ email: identity.email, username: identity.username, status: "active", emailVerified: true, hasPassword: true, encryptionSetUp: false });
    expect(signedUp.user.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-7[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);

    const login = await call(server.origin, "POST", "/v1/auth/login", { body: { email: identity.email, password: identity.password, device } });
    const session = SignInResponse.parse(login.body);
    const exp = jwtPayload(session.tokens.accessToken).exp;
    expect(Number.isInteger(exp)).toBe(true);
    expect(exp * 1000 - Date.now()).toBeGreaterThan(600_000);
    expect(Date.parse(session.tokens.accessTokenExpiresAt)).toBe(exp * 1000);

    const me = await call(server.origin, "GET", "/v1/me", { token: session.tokens.accessToken });
    expect(UserDto.parse(me.body).id).toBe(signedUp.user.id);

    const refreshed = await call(server.origin, "POST", "/v1/auth/refresh", { body: { refreshToken: session.tokens.refreshToken, deviceId: device.deviceId } });
    const rotated = RefreshResponse.parse(refreshed.body).tokens;
    expect(rotated.refreshToken).not.toBe(session.tokens.refreshToken);
    expect((await call(server.origin, "GET", "/v1/me", { token: rotated.accessToken })).status).toBe(200);

    const loggedOut = await call(server.origin, "POST", "/v1/auth/logout", { token: rotated.accessToken });
    expect(loggedOut.status).toBe(204);
    expect(errorOf(await call(server.origin, "GET", "/v1/me", { token: rotated.accessToken }))).toMatchObject({ status: 401, code: "TOKEN_EXPIRED" });
    const afterLogout = await call(server.origin, "POST", "/v1/auth/refresh", { body: { refreshToken: rotated.refreshToken, deviceId: device.deviceId } });
    expect(errorOf(afterLogout)).toMatchObject({ status: 401, code: "INVALID_REFRESH_TOKEN" });
  });

  it("ends the whole session when a swapped refresh token comes back", async () => {
    const account = await signUp(server.origin);
    const refresh = (refreshToken: string) =>
      call(server.origin, "POST", "/v1/auth/refresh", { body: { refreshToken, deviceId: account.device.deviceId } });
    const first = await refresh(account.refreshToken);
    expect(first.status).toBe(200);
    expect(errorOf(await refresh(account.refreshToken))).toMatchObject({ status: 401, code: "INVALID_REFRESH_TOKEN" });
    expect(errorOf(await refresh(first.body.tokens.refreshToken))).toMatchObject({ status: 401, code: "INVALID_REFRESH_TOKEN" });
    expect(errorOf(await call(server.origin, "GET", "/v1/me", { token: first.body.tokens.accessToken }))).toMatchObject({ code: "TOKEN_EXPIRED" });
  });

  it.each([
    ["another device id", (token: string) => ({ refreshToken: token, deviceId: deviceInfo().deviceId })],
    ["an unknown token", () => ({ refreshToken: "not-a-token", deviceId: deviceInfo().deviceId })],
    ["a malformed body", () => ({ refreshToken: "" })],
  ])("refuses a refresh with %s as INVALID_REFRESH_TOKEN", async (_case, body) => {
    const account = await signUp(server.origin);
    const reply = await call(server.origin, "POST", "/v1/auth/refresh", { body: body(account.refreshToken) });
    expect(errorOf(reply)).toMatchObject({ status: 401, code: "INVALID_REFRESH_TOKEN" });
  });

  it("tells a missing bearer token apart from a stale one", async () => {
    expect(errorOf(await call(server.origin, "GET", "/v1/me"))).toMatchObject({ status: 401, code: "UNAUTHORIZED" });
    expect(errorOf(await call(server.origin, "GET", "/v1/me", { token: "a.b.c" }))).toMatchObject({ status: 401, code: "TOKEN_EXPIRED" });
  });
});

describe("sign-up refusals", () => {
  it("refuses taken names and addresses, weak passwords and codes sent too often", async () => {
    const account = await signUp(server.origin);
    const identity = freshIdentity();
    const cases: [Record<string, unknown>, number, string][] = [
      [{ ...identity, username: account.username }, 409, "USERNAME_TAKEN"],
      [{ ...identity, email: account.email }, 409, "CONFLICT"],
      [{ ...identity, password: "lettersonly" }, 400, "WEAK_PASSWORD"],
      [{ ...identity, username: "admin" }, 400, "VALIDATION_ERROR"],
    ];
    for (const [body, status, code] of cases) {
      expect(errorOf(await call(server.origin, "POST", "/v1/auth/signup", { body }))).toMatchObject({ status, code });
    }
    const weak = await call(server.origin, "POST", "/v1/auth/signup", { body: { ...identity, password: "short" } });
    expect(weak.body.error.details.rules).toEqual(["min_length", "digit"]);

    expect((await call(server.origin, "POST", "/v1/auth/signup", { body: identity })).status).toBe(200);
    const again = await call(server.origin, "POST", "/v1/auth/signup", { body: identity });
    expect(errorOf(again).code).toBe("OTP_RESEND_COOLDOWN");
    expect(again.body.error.details.retryAfterSec).toBeGreaterThan(0);
    const resend = await call(server.origin, "POST", "/v1/auth/otp/resend", { body: { email: identity.email, purpose: "signup" } });
    expect(errorOf(resend).code).toBe("OTP_RESEND_COOLDOWN");
  });

  it("gives a pending account to its latest sign-up, whose password and the mailed code verify it", async () => {
    // A stranger signs up first with the owner's address; the code goes to the owner's mailbox.
    const owner = freshIdentity("owner");
    const stranger = { ...freshIdentity("stranger"), email: owner.email, password: "stranger secret 77", firstName: "Someone", lastName: "Else" };
    expect((await call(server.origin, "POST", "/v1/auth/signup", { body: stranger })).status).toBe(200);
    const firstCode = await lastCode(server.origin, owner.email);

    // The owner signs up within the resend cooldown: the account becomes the owner's, answered as before.
    const ownerSignup = await call(server.origin, "POST", "/v1/auth/signup", { body: owner });
    expect(errorOf(ownerSignup)).toMatchObject({ status: 429, code: "OTP_RESEND_COOLDOWN" });
    const available = (username: string) => call(server.origin, "GET", `/v1/auth/username-available?username=${username}`);
    expect((await available(stranger.username)).body.available).toBe(true);
    expect((await available(owner.username)).body.available).toBe(false);

    const verify = (code: string, password?: string) =>
      call(server.origin, "POST", "/v1/auth/signup/verify", { body: { email: owner.email, code, device: deviceInfo(), ...(password === undefined ? {} : { password }) } });
    // The code alone, or with the stranger's password, verifies nothing, and a wrong password says nothing of the code.
    expect(errorOf(await verify(firstCode))).toMatchObject({ status: 400, code: "PASSWORD_REQUIRED" });
    expect(errorOf(await verify(firstCode, stranger.password))).toEqual({ status: 401, code: "INVALID_CREDENTIALS", details: { attemptsRemaining: 4 } });
    const wrongCode = String((Number(firstCode) + 1) % 1_000_000).padStart(6, "0");
    expect(errorOf(await verify(wrongCode, stranger.password))).toMatchObject({ status: 401, code: "INVALID_CREDENTIALS" });

    // Past the cooldown a later sign-up mails a new code; the owner's password with the newest code verifies.
    await advanceClock(server.origin, 61_000);
    const again = await call(server.origin, "POST", "/v1/auth/signup", { body: owner });
    expect(SignupResponse.parse(again.body)).toEqual({ email: owner.email, otpExpiresInSec: 600, resendAvailableInSec: 60 });
    const secondCode = await lastCode(server.origin, owner.email);
    if (firstCode !== secondCode) expect(errorOf(await verify(firstCode, owner.password)).code).toBe("OTP_INVALID");
    const verified = await verify(secondCode, owner.password);
    expect(SignInResponse.parse(verified.body).user).toMatchObject({ username: owner.username, firstName: owner.firstName, lastName: owner.lastName });
    const login = (password: string) => call(server.origin, "POST", "/v1/auth/login", { body: { email: owner.email, password, device: deviceInfo() } });
    expect(errorOf(await login(stranger.password))).toMatchObject({ code: "INVALID_CREDENTIALS" });
    expect((await login(owner.password)).status).toBe(200);
  });

  it("lets a stranger's sign-up after the owner's take nothing: the owner signs up again and verifies", async () => {
    const owner = freshIdentity("owner");
    expect((await call(server.origin, "POST", "/v1/auth/signup", { body: owner })).status).toBe(200);
    const code = await lastCode(server.origin, owner.email);
    const stranger = { ...freshIdentity("stranger"), email: owner.email, password: "stranger secret 77" };
    expect(errorOf(await call(server.origin, "POST", "/v1/auth/signup", { body: stranger })).code).toBe("OTP_RESEND_COOLDOWN");
    const verify = (password: string) =>
      call(server.origin, "POST", "/v1/auth/signup/verify", { body: { email: owner.email, code, password, device: deviceInfo() } });
    expect(errorOf(await verify(owner.password)).code).toBe("INVALID_CREDENTIALS");
    // The stranger's username, taken by the pending account meanwhile, is the owner's to replace.
    expect(errorOf(await call(server.origin, "POST", "/v1/auth/signup", { body: owner })).code).toBe("OTP_RESEND_COOLDOWN");
    const verified = await verify(owner.password);
    expect(SignInResponse.parse(verified.body).user).toMatchObject({ username: owner.username });
  });

  it("refuses a sign-up for a pending address whose username another account holds", async () => {
    const holder = await signUp(server.origin);
    const pending = freshIdentity();
    expect((await call(server.origin, "POST", "/v1/auth/signup", { body: pending })).status).toBe(200);
    const reply = await call(server.origin, "POST", "/v1/auth/signup", { body: { ...pending, username: holder.username } });
    expect(errorOf(reply)).toMatchObject({ status: 409, code: "USERNAME_TAKEN" });
  });

  it("answers a sign-up raced by an identical one with a refusal, not a server error", async () => {
    const identity = freshIdentity();
    const replies = await Promise.all([0, 1].map(() => call(server.origin, "POST", "/v1/auth/signup", { body: identity })));
    const statuses = replies.map((reply) => reply.status).sort();
    expect(statuses[0]).toBe(200);
    expect([409, 429]).toContain(statuses[1]);
  });

  it("spends a code after five wrong attempts", async () => {
    const identity = freshIdentity();
    await call(server.origin, "POST", "/v1/auth/signup", { body: identity });
    const code = await lastCode(server.origin, identity.email);
    const wrong = String((Number(code) + 1) % 1_000_000).padStart(6, "0");
    const attempt = (value: string) => call(server.origin, "POST", "/v1/auth/signup/verify", { body: { email: identity.email, code: value, password: identity.password, device: deviceInfo() } });
    const remaining = [];
    for (let i = 0; i < 4; i++) remaining.push((await attempt(wrong)).body.error.details.attemptsRemaining);
    expect(remaining).toEqual([4, 3, 2, 1]);
    expect(errorOf(await attempt(wrong)).code).toBe("OTP_TOO_MANY_ATTEMPTS");
    expect(errorOf(await attempt(code)).code).toBe("OTP_TOO_MANY_ATTEMPTS");
  });

  it("answers whether a username can be had", async () => {
    const account = await signUp(server.origin);
    const cases: [string, boolean, string | undefined][] = [
      ["  Fresh.Name_1 ", true, undefined],
      [account.username.toUpperCase(), false, "taken"],
      ["support", false, "reserved"],
      ["1abc", false, "invalid"],
      ["ab", false, "invalid"],
    ];
    for (const [name, available, reason] of cases) {
      const reply = await call(server.origin, "GET", `/v1/auth/username-available?username=${encodeURIComponent(name)}`);
      expect(reply.body).toEqual({ username: name.trim().toLowerCase(), available, ...(reason ? { reason } : {}) });
    }
  });
});

describe("passwords", () => {
  it("rate-limits wrong passwords per account", async () => {
    const account = await signUp(server.origin);
    const attempt = (password: string) => call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password, device: account.device } });
    for (let i = 0; i < 10; i++) expect(errorOf(await attempt("wrong password 1")).code).toBe("INVALID_CREDENTIALS");
    const limited = await attempt(account.password);
    expect(errorOf(limited)).toMatchObject({ status: 429, code: "RATE_LIMITED" });
    expect(limited.body.error.details.retryAfterSec).toBeGreaterThan(0);
  });

  it("counts wrong passwords per client address, so a stranger elsewhere cannot lock the owner out", async () => {
    const account = await signUp(server.origin);
    const login = (from: string, password: string) =>
      callFrom(from, server.origin, "POST", "/v1/auth/login", { email: account.email, password, device: account.device });
    for (let i = 0; i < 10; i++) expect(errorOf(await login("127.0.0.2", "wrong password 1")).code).toBe("INVALID_CREDENTIALS");
    expect(errorOf(await login("127.0.0.2", account.password))).toMatchObject({ status: 429, code: "RATE_LIMITED" });
    expect((await login("127.0.0.1", account.password)).status).toBe(200);
  });

  it("limits wrong passwords per client address across accounts", async () => {
    const account = await signUp(server.origin);
    const login = (from: string, email: string, password: string) =>
      callFrom(from, server.origin, "POST", "/v1/auth/login", { email, password, device: account.device });
    for (let i = 0; i < 100; i++) expect(errorOf(await login("127.0.0.3", `nobody${i}@example.com`, "wrong password 1")).code).toBe("INVALID_CREDENTIALS");
    const limited = await login("127.0.0.3", account.email, account.password);
    expect(errorOf(limited)).toMatchObject({ status: 429, code: "RATE_LIMITED" });
    expect(limited.body.error.details.retryAfterSec).toBeGreaterThan(0);
    expect((await login("127.0.0.1", account.email, account.password)).status).toBe(200);
    await advanceClock(server.origin, 15 * 60_000);
    expect((await login("127.0.0.3", account.email, account.password)).status).toBe(200);
  });

  it("does not count right passwords against the client address", async () => {
    const account = await signUp(server.origin);
    const unknown = (i: number) => callFrom("127.0.0.4", server.origin, "POST", "/v1/auth/login", { email: `nobody${i}@example.com`, password: "wrong password 1", device: account.device });
    for (let i = 0; i < 99; i++) expect(errorOf(await unknown(i)).code).toBe("INVALID_CREDENTIALS");
    const right = () => callFrom("127.0.0.4", server.origin, "POST", "/v1/auth/login", { email: account.email, password: account.password, device: account.device });
    for (let i = 0; i < 2; i++) expect((await right()).status).toBe(200);
    expect(errorOf(await unknown(99)).code).toBe("INVALID_CREDENTIALS");
    expect(errorOf(await unknown(100)).code).toBe("RATE_LIMITED");
  });

  it("caps failed password-reset code checks per account across codes, for an hour", async () => {
    const account = await signUp(server.origin);
    const forgot = async () => {
      expect((await call(server.origin, "POST", "/v1/auth/password/forgot", { body: { email: account.email } })).status).toBe(200);
      return lastCode(server.origin, account.email);
    };
    const reset = (code: string) => call(server.origin, "POST", "/v1/auth/password/reset", { body: { email: account.email, code, newPassword: "new password 8" } });
    const wrongFor = (code: string) => String((Number(code) + 1) % 1_000_000).padStart(6, "0");
    for (let round = 0; round < 2; round++) {
      const code = await forgot();
      for (let i = 0; i < 4; i++) expect(errorOf(await reset(wrongFor(code))).code).toBe("OTP_INVALID");
      expect(errorOf(await reset(wrongFor(code))).code).toBe("OTP_TOO_MANY_ATTEMPTS");
      await advanceClock(server.origin, 61_000);
    }
    // Ten failures across two codes: a third code, even the right one, waits for the hour to pass.
    const third = await forgot();
    const limited = await reset(third);
    expect(errorOf(limited)).toMatchObject({ status: 429, code: "RATE_LIMITED" });
    expect(limited.body.error.details.retryAfterSec).toBeGreaterThan(3000);
    expect(limited.body.error.details.retryAfterSec).toBeLessThanOrEqual(3600);
    await advanceClock(server.origin, 60 * 60_000);
    expect((await reset(await forgot())).status).toBe(204);
  });

  it("resets a forgotten password with a mailed code and signs every session out", async () => {
    const account = await signUp(server.origin);
    const unknown = await call(server.origin, "POST", "/v1/auth/password/forgot", { body: { email: "nobody@example.com" } });
    expect(unknown.body).toEqual({ resendAvailableInSec: 60 });
    expect((await call(server.origin, "POST", "/v1/auth/password/forgot", { body: { email: account.email } })).status).toBe(200);
    const code = await lastCode(server.origin, account.email);
    const weak = await call(server.origin, "POST", "/v1/auth/password/reset", { body: { email: account.email, code, newPassword: account.email } });
    expect(errorOf(weak).code).toBe("WEAK_PASSWORD");
    const reset = await call(server.origin, "POST", "/v1/auth/password/reset", { body: { email: account.email, code, newPassword: "new password 7" } });
    expect(reset.status).toBe(204);
    expect(errorOf(await call(server.origin, "GET", "/v1/me", { token: account.accessToken })).code).toBe("TOKEN_EXPIRED");
    const oldLogin = await call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password: account.password, device: account.device } });
    expect(errorOf(oldLogin).code).toBe("INVALID_CREDENTIALS");
    const newLogin = await call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password: "new password 7", device: account.device } });
    expect(newLogin.status).toBe(200);
  });
});
