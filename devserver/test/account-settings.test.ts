import { ChangeEmailResponse, SessionListResponse, UserDto } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { deviceInfo, lastCode, signUp, type TestAccount } from "./support/accounts";
import { call, errorOf } from "./support/http";
import { useTestServer } from "./support/server";

const server = useTestServer();

const signIn = async (account: TestAccount, password = account.password) =>
  call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password, device: deviceInfo("Second laptop") } });

describe("profile", () => {
  it("changes only the fields given and keeps usernames unique", async () => {
    const account = await signUp(server.origin);
    const other = await signUp(server.origin);
    const patch = (body: unknown) => call(server.origin, "PATCH", "/v1/me", { token: account.accessToken, body });
    const updated = UserDto.parse((await patch({ lastName: "", preferences: { theme: "dark" } })).body);
    expect(updated).toMatchObject({ firstName: "Test", lastName: "", username: account.username, preferences: { theme: "dark" } });
    expect(errorOf(await patch({ username: other.username.toUpperCase() }))).toMatchObject({ status: 409, code: "USERNAME_TAKEN" });
    expect(errorOf(await patch({ preferences: {} }))).toMatchObject({ status: 400, code: "VALIDATION_ERROR" });
    expect((await patch({ username: account.username })).status).toBe(200);
  });
});

describe("sessions", () => {
  it("lists the sessions with the current one marked and signs others out", async () => {
    const account = await signUp(server.origin);
    const second = (await signIn(account)).body.tokens;
    const third = (await signIn(account)).body.tokens;
    const list = async (token: string) => SessionListResponse.parse((await call(server.origin, "GET", "/v1/me/sessions", { token })).body).sessions;
    const sessions = await list(account.accessToken);
    expect(sessions).toHaveLength(3);
    expect(sessions.filter((session) => session.current)).toHaveLength(1);
    const secondId = (await list(second.accessToken)).find((session) => session.current)!.id;

    expect((await call(server.origin, "DELETE", `/v1/me/sessions/${secondId}`, { token: account.accessToken })).status).toBe(204);
    expect(errorOf(await call(server.origin, "GET", "/v1/me", { token: second.accessToken })).code).toBe("TOKEN_EXPIRED");
    expect((await call(server.origin, "POST", "/v1/me/sessions/revoke-others", { token: account.accessToken })).status).toBe(204);
    expect(errorOf(await call(server.origin, "GET", "/v1/me", { token: third.accessToken })).code).toBe("TOKEN_EXPIRED");
    expect(await list(account.accessToken)).toHaveLength(1);
    expect(errorOf(await call(server.origin, "DELETE", `/v1/me/sessions/${secondId}`, { token: account.accessToken })).status).toBe(404);
  });
});

describe("credentials", () => {
  it("changes the password after checking the current one, signing other sessions out", async () => {
    const account = await signUp(server.origin);
    const other = (await signIn(account)).body.tokens;
    const change = (body: unknown) => call(server.origin, "POST", "/v1/me/password", { token: account.accessToken, body });
    expect(errorOf(await change({ newPassword: "brand new 99" }))).toMatchObject({ status: 401, code: "INVALID_CREDENTIALS" });
    expect(errorOf(await change({ currentPassword: "wrong one 1", newPassword: "brand new 99" })).code).toBe("INVALID_CREDENTIALS");
    expect(errorOf(await change({ currentPassword: account.password, newPassword: "nodigits" })).code).toBe("WEAK_PASSWORD");
    expect((await change({ currentPassword: account.password, newPassword: "brand new 99" })).status).toBe(204);
    expect(errorOf(await call(server.origin, "GET", "/v1/me", { token: other.accessToken })).code).toBe("TOKEN_EXPIRED");
    expect((await call(server.origin, "GET", "/v1/me", { token: account.accessToken })).status).toBe(200);
    expect((await signIn(account, "brand new 99")).status).toBe(200);
  });

  it("moves the account to a new address once a code sent there comes back", async () => {
    const account = await signUp(server.origin);
    const taken = await signUp(server.origin);
    const change = (body: unknown) => call(server.origin, "POST", "/v1/me/email/change", { token: account.accessToken, body });
    expect(errorOf(await change({ newEmail: taken.email, password: account.password })).code).toBe("CONFLICT");
    expect(errorOf(await change({ newEmail: "new@example.com", password: "wrong one 1" })).code).toBe("INVALID_CREDENTIALS");
    const newEmail = `moved.${account.username}@example.com`;
    const sent = ChangeEmailResponse.parse((await change({ newEmail, password: account.password })).body);
    expect(sent).toEqual({ email: newEmail, otpExpiresInSec: 600, resendAvailableInSec: 60 });
    const verified = await call(server.origin, "POST", "/v1/me/email/verify", { token: account.accessToken, body: { code: await lastCode(server.origin, newEmail) } });
    expect(UserDto.parse(verified.body).email).toBe(newEmail);
    expect(errorOf(await signIn(account)).code).toBe("INVALID_CREDENTIALS");
  });

  it("deletes an account confirmed by a mailed code", async () => {
    const account = await signUp(server.origin);
    const remove = (body: unknown) => call(server.origin, "DELETE", "/v1/me", { token: account.accessToken, body });
    expect(errorOf(await remove({}))).toMatchObject({ status: 400, code: "VALIDATION_ERROR" });
    expect((await call(server.origin, "POST", "/v1/me/delete/code", { token: account.accessToken })).status).toBe(204);
    const code = await lastCode(server.origin, account.email);
    const wrong = await remove({ code: code === "123456" ? "654321" : "123456" });
    expect(errorOf(wrong)).toMatchObject({ code: "INVALID_CREDENTIALS", details: { attemptsRemaining: 4 } });
    expect((await remove({ code })).status).toBe(204);
    expect(errorOf(await signIn(account)).code).toBe("INVALID_CREDENTIALS");
    expect(errorOf(await call(server.origin, "GET", "/v1/me", { token: account.accessToken })).code).toBe("TOKEN_EXPIRED");
  });
});
