import { newEntityId } from "@velorn/shared";
import { randomBytes } from "node:crypto";
import { call } from "./http";

let counter = 0;

export function deviceInfo(name = "Test desktop") {
  return { deviceId: newEntityId(), name, platform: "linux", appVersion: "0.11.4" };
}

export interface TestAccount {
  email: string;
  password: string;
  username: string;
  userId: string;
  device: ReturnType<typeof deviceInfo>;
  accessToken: string;
  refreshToken: string;
}

export function freshIdentity(prefix = "user") {
  counter += 1;
  const tag = `${prefix}${counter}${randomBytes(3).toString("hex")}`;
  return { email: `${tag}@example.com`, username: tag, password: "correct horse 42", firstName: "Test", lastName: "User" };
}

/** Moves the test server's clock forward, past expiries and rate-limit windows. */
export async function advanceClock(origin: string, ms: number): Promise<void> {
  const reply = await call(origin, "POST", "/__test/clock", { body: { advanceMs: ms } });
  if (reply.status !== 200) throw new Error(`the clock did not move: ${JSON.stringify(reply.body)}`);
}

/** The newest code mailed to an address, read through the mail sink. */
export async function lastCode(origin: string, email: string): Promise<string> {
  const reply = await call(origin, "GET", `/__test/mail?to=${encodeURIComponent(email)}`);
  const messages = reply.body.messages as { code: string | null }[];
  const code = messages[messages.length - 1]?.code;
  if (!code) throw new Error(`No code was mailed to ${email}`);
  return code;
}

/** A verified, signed-in account made through the real sign-up flow. */
export async function signUp(origin: string, prefix = "user"): Promise<TestAccount> {
  const identity = freshIdentity(prefix);
  const signup = await call(origin, "POST", "/v1/auth/signup", { body: identity });
  if (signup.status !== 200) throw new Error(`sign-up failed: ${JSON.stringify(signup.body)}`);
  const device = deviceInfo();
  const verified = await call(origin, "POST", "/v1/auth/signup/verify", {
    body: { email: identity.email, code: await lastCode(origin, identity.email), password: identity.password, device },
  });
  if (verified.status !== 200) throw new Error(`verification failed: ${JSON.stringify(verified.body)}`);
  return {
    email: identity.email,
    password: identity.password,
    username: identity.username,
    userId: verified.body.user.id,
    device,
    accessToken: verified.body.tokens.accessToken,
    refreshToken: verified.body.tokens.refreshToken,
  };
}

/** Turns two-factor on for the account, with the authenticator code the test hook reads from its secret. */
export async function turnOnTwoFactor(origin: string, account: TestAccount): Promise<void> {
  const token = account.accessToken;
  await call(origin, "POST", "/v1/me/mfa/totp/setup", { token });
  const code = (await call(origin, "GET", `/__test/totp?email=${encodeURIComponent(account.email)}`)).body.code;
  const enabled = await call(origin, "POST", "/v1/me/mfa/totp/enable", { token, body: { code } });
  if (enabled.status !== 200) throw new Error(`two-factor did not turn on: ${JSON.stringify(enabled.body)}`);
}

/** Well-formed envelopes with random content, for tests that do not open them. */
export function fakeEnvelope(dataBytes = 48) {
  return { v: 1, kv: 1, nonce: randomBytes(24).toString("base64"), data: randomBytes(dataBytes).toString("base64") };
}

export function fakeSealedKey(): string {
  return randomBytes(80).toString("base64");
}

/** A user key record of the right shapes (its wraps are random bytes: the server never opens them). */
export function fakeKeyRecord() {
  const wrapped = () => ({ nonce: randomBytes(24).toString("base64"), ciphertext: randomBytes(48).toString("base64") });
  return {
    publicKey: randomBytes(32).toString("base64"),
    kdf: { alg: "argon2id13", salt: randomBytes(16).toString("base64"), opsLimit: 3, memLimit: 67_108_864 },
    privateKeyByPassphrase: wrapped(),
    privateKeyByRecovery: wrapped(),
    recoveryKeyCheck: randomBytes(32).toString("base64"),
  };
}
