import { MfaChallengeResponse, RecoveryCodesResponse, SignInResponse, TotpSetupResponse } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { lastCode, signUp, type TestAccount } from "./support/accounts";
import { call, errorOf } from "./support/http";
import { useTestServer } from "./support/server";

const server = useTestServer();

async function currentTotp(email: string): Promise<string> {
  return (await call(server.origin, "GET", `/__test/totp?email=${encodeURIComponent(email)}`)).body.code;
}

/** An account with two-factor turned on, and its recovery codes. */
async function accountWithTwoFactor(): Promise<{ account: TestAccount; recoveryCodes: string[] }> {
  const account = await signUp(server.origin);
  const setup = await call(server.origin, "POST", "/v1/me/mfa/totp/setup", { token: account.accessToken });
  const enrolment = TotpSetupResponse.parse(setup.body);
  expect(enrolment.otpauthUrl).toContain(`secret=${enrolment.secret}`);
  expect(enrolment.qrDataUrl).toMatch(/^data:image\/gif;base64,/);
  const wrong = await call(server.origin, "POST", "/v1/me/mfa/totp/enable", { token: account.accessToken, body: { code: "000000" } });
  if (wrong.status !== 200) expect(errorOf(wrong).code).toBe("INVALID_CODE");
  const enabled = await call(server.origin, "POST", "/v1/me/mfa/totp/enable", { token: account.accessToken, body: { code: await currentTotp(account.email) } });
  const { recoveryCodes } = RecoveryCodesResponse.parse(enabled.body);
  expect(new Set(recoveryCodes).size).toBe(10);
  for (const code of recoveryCodes) expect(code).toMatch(/^[a-z2-7]{4}-[a-z2-7]{4}$/);
  return { account, recoveryCodes };
}

async function challenge(account: TestAccount, methods = ["totp", "recovery_code", "email"]): Promise<string> {
  const login = await call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password: account.password, device: account.device } });
  const parsed = MfaChallengeResponse.parse(login.body);
  expect(parsed.methods).toEqual(methods);
  return parsed.mfaToken;
}

/** Resets the password with a mailed code, as someone holding only the mailbox could. */
async function resetByMail(account: TestAccount, newPassword: string): Promise<TestAccount> {
  expect((await call(server.origin, "POST", "/v1/auth/password/forgot", { body: { email: account.email } })).status).toBe(200);
  const code = await lastCode(server.origin, account.email);
  expect((await call(server.origin, "POST", "/v1/auth/password/reset", { body: { email: account.email, code, newPassword } })).status).toBe(204);
  return { ...account, password: newPassword };
}

const verify = (account: TestAccount, mfaToken: string, method: string, code: string) =>
  call(server.origin, "POST", "/v1/auth/mfa/verify", { body: { method, code, mfaToken, device: account.device } });

describe("two-factor sign-in", () => {
  it("asks for a second factor and accepts an authenticator code, once", async () => {
    const { account } = await accountWithTwoFactor();
    const me = await call(server.origin, "GET", "/v1/me", { token: account.accessToken });
    expect(me.body.mfa.totpEnabled).toBe(true);

    const token = await challenge(account);
    expect(errorOf(await verify(account, token, "totp", "000001"))).toMatchObject({ status: 400, code: "INVALID_CODE" });
    const code = await currentTotp(account.email);
    const signedIn = await verify(account, token, "totp", code);
    expect(SignInResponse.parse(signedIn.body).user.id).toBe(account.userId);
    expect(errorOf(await verify(account, token, "totp", code))).toMatchObject({ status: 401, code: "MFA_TOKEN_INVALID" });

    const replay = await verify(account, await challenge(account), "totp", code);
    expect(errorOf(replay).code).toBe("INVALID_CODE");
  });

  it("takes each recovery code once, in any letter case", async () => {
    const { account, recoveryCodes } = await accountWithTwoFactor();
    const code = recoveryCodes[0]!;
    expect((await verify(account, await challenge(account), "recovery_code", code.toUpperCase())).status).toBe(200);
    expect(errorOf(await verify(account, await challenge(account), "recovery_code", code)).code).toBe("INVALID_CODE");
  });

  it("mails a code on request and accepts it", async () => {
    const { account } = await accountWithTwoFactor();
    const token = await challenge(account);
    const sent = await call(server.origin, "POST", "/v1/auth/mfa/email/send", { body: { mfaToken: token } });
    expect(sent.body).toEqual({ resendAvailableInSec: 60 });
    const again = await call(server.origin, "POST", "/v1/auth/mfa/email/send", { body: { mfaToken: token } });
    expect(errorOf(again).code).toBe("OTP_RESEND_COOLDOWN");
    expect((await verify(account, token, "email", await lastCode(server.origin, account.email))).status).toBe(200);
  });

  it("ends a challenge after five wrong codes", async () => {
    const { account } = await accountWithTwoFactor();
    const token = await challenge(account);
    for (let i = 0; i < 5; i++) expect(errorOf(await verify(account, token, "recovery_code", "aaaa-aaaa")).code).toBe("INVALID_CODE");
    expect(errorOf(await verify(account, token, "totp", await currentTotp(account.email))).code).toBe("MFA_TOKEN_INVALID");
  });

  it("limits wrong codes per account across challenges, whatever the method", async () => {
    const { account } = await accountWithTwoFactor();
    const { account: bystander } = await accountWithTwoFactor();
    const wrong: [string, string][] = [["totp", "000001"], ["recovery_code", "aaaa-aaaa"]];
    for (let round = 0; round < 2; round++) {
      const token = await challenge(account);
      for (let i = 0; i < 5; i++) {
        const [method, code] = wrong[i % wrong.length]!;
        expect(errorOf(await verify(account, token, method, code)).code).toBe("INVALID_CODE");
      }
    }
    const limited = await verify(account, await challenge(account), "totp", await currentTotp(account.email));
    expect(errorOf(limited)).toMatchObject({ status: 429, code: "RATE_LIMITED" });
    expect(limited.body.error.details.retryAfterSec).toBeGreaterThan(0);
    const other = await verify(bystander, await challenge(bystander), "totp", await currentTotp(bystander.email));
    expect(SignInResponse.parse(other.body).user.id).toBe(bystander.userId);
  });

  it("starts the count afresh after a right code", async () => {
    const { account, recoveryCodes } = await accountWithTwoFactor();
    const token = await challenge(account);
    for (let i = 0; i < 4; i++) expect(errorOf(await verify(account, token, "totp", "000001")).code).toBe("INVALID_CODE");
    expect((await verify(account, token, "recovery_code", recoveryCodes[0]!)).status).toBe(200);
    const next = await challenge(account);
    for (let i = 0; i < 5; i++) expect(errorOf(await verify(account, next, "recovery_code", "aaaa-aaaa")).code).toBe("INVALID_CODE");
    expect((await verify(account, await challenge(account), "recovery_code", recoveryCodes[1]!)).status).toBe(200);
  });

  it("turns two-factor off with a recovery code and replaces codes with an authenticator code", async () => {
    const { account, recoveryCodes } = await accountWithTwoFactor();
    const replaced = await call(server.origin, "POST", "/v1/me/mfa/recovery-codes", { token: account.accessToken, body: { code: await currentTotp(account.email) } });
    const fresh = RecoveryCodesResponse.parse(replaced.body).recoveryCodes;
    const oldCode = await call(server.origin, "POST", "/v1/me/mfa/totp/disable", { token: account.accessToken, body: { code: recoveryCodes[1] } });
    expect(errorOf(oldCode).code).toBe("INVALID_CODE");
    const disabled = await call(server.origin, "POST", "/v1/me/mfa/totp/disable", { token: account.accessToken, body: { code: fresh[0] } });
    expect(disabled.status).toBe(204);
    const login = await call(server.origin, "POST", "/v1/auth/login", { body: { email: account.email, password: account.password, device: account.device } });
    expect(SignInResponse.safeParse(login.body).success).toBe(true);
  });

  it("refuses e-mailed codes after a password reset by mailed code until the authenticator signs in", async () => {
    const { account, recoveryCodes } = await accountWithTwoFactor();
    const reset = await resetByMail(account, "taken over 99");
    const emailOff = { status: 403, code: "FORBIDDEN", details: { reason: "email_codes_off" } };

    const token = await challenge(reset, ["totp", "recovery_code"]);
    expect(errorOf(await call(server.origin, "POST", "/v1/auth/mfa/email/send", { body: { mfaToken: token } }))).toEqual(emailOff);
    expect(errorOf(await verify(reset, token, "email", "123456"))).toEqual(emailOff);
    // A new challenge does not reopen them, nor does a failed authenticator code.
    const next = await challenge(reset, ["totp", "recovery_code"]);
    expect(errorOf(await verify(reset, next, "totp", "000001")).code).toBe("INVALID_CODE");
    expect(errorOf(await call(server.origin, "POST", "/v1/auth/mfa/email/send", { body: { mfaToken: next } }))).toEqual(emailOff);

    expect((await verify(reset, next, "recovery_code", recoveryCodes[0]!)).status).toBe(200);
    const reopened = await challenge(reset);
    expect((await call(server.origin, "POST", "/v1/auth/mfa/email/send", { body: { mfaToken: reopened } })).status).toBe(200);
    expect((await verify(reset, reopened, "email", await lastCode(server.origin, account.email))).status).toBe(200);
  });

  it("reopens e-mailed codes after a sign-in with an authenticator code", async () => {
    const { account } = await accountWithTwoFactor();
    const reset = await resetByMail(account, "taken over 98");
    const token = await challenge(reset, ["totp", "recovery_code"]);
    expect((await verify(reset, token, "totp", await currentTotp(account.email))).status).toBe(200);
    await challenge(reset);
  });

  it("keeps e-mailed codes of accounts without an authenticator out of the reset rule", async () => {
    const account = await signUp(server.origin);
    const reset = await resetByMail(account, "plain reset 55");
    const login = await call(server.origin, "POST", "/v1/auth/login", { body: { email: reset.email, password: reset.password, device: reset.device } });
    expect(SignInResponse.safeParse(login.body).success).toBe(true);
    // Turning the authenticator on later starts with e-mailed codes on.
    const setup = TotpSetupResponse.parse((await call(server.origin, "POST", "/v1/me/mfa/totp/setup", { token: login.body.tokens.accessToken })).body);
    expect(setup.secret).not.toBe("");
    const enabled = await call(server.origin, "POST", "/v1/me/mfa/totp/enable", { token: login.body.tokens.accessToken, body: { code: await currentTotp(account.email) } });
    expect(enabled.status).toBe(200);
    await challenge(reset);
  });
});
