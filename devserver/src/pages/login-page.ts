import { AppCodeResponse, OAuthStartQuery, WebAuthnJson } from "@velorn/shared";
import { z } from "zod";
import { issueOneTimeCode } from "../auth/one-time-codes";
import { userOfPasskeyAssertion } from "../auth/passkeys";
import { checkSignInPassword } from "../auth/password-sign-in";
import { checkSecondFactor, countSecondFactorAttempt, forgiveSecondFactor } from "../auth/two-factor";
import type { UserRow } from "../auth/users";
import type { ServerContext } from "../context";
import { ApiFailure, badRequest } from "../http/api-error";
import type { ApiRegistrar } from "../http/api-route";
import { readBodyText } from "../http/body";
import { redirect, sendHtml } from "../http/reply";
import type { RouteRequest, Router } from "../http/router";
import { escapeHtml, htmlPage } from "./html";
import { onPasskeyOrigin } from "./passkey-origin";

/** The only place a browser sign-in may return to: the app's own deep link. */
export const ALLOWED_REDIRECT_URIS: readonly string[] = ["velorn://auth/callback"];

const FORM_LIMIT = 64 * 1024;

interface SignInRequest {
  client: string;
  codeChallenge: string;
  state: string;
  redirectUri: string;
  provider: string;
}

/** The sign-in request carried in the query (GET) or the form's hidden fields (POST), checked both times. */
function signInRequest(fields: URLSearchParams): SignInRequest | string {
  const parsed = OAuthStartQuery.safeParse({
    client: fields.get("client") ?? undefined,
    codeChallenge: fields.get("code_challenge") ?? undefined,
    state: fields.get("state") ?? undefined,
    redirectUri: fields.get("redirect_uri") ?? undefined,
  });
  if (!parsed.success) return "This sign-in link is not valid. Start signing in again from the app.";
  if (!ALLOWED_REDIRECT_URIS.includes(parsed.data.redirectUri)) return "This sign-in link does not lead back to the Velorn app.";
  return { ...parsed.data, provider: fields.get("provider") ?? "" };
}

function formPage(request: SignInRequest, options: { email?: string; error?: string; askCode?: boolean } = {}): string {
  const hidden = [
    ["client", request.client],
    ["code_challenge", request.codeChallenge],
    ["state", request.state],
    ["redirect_uri", request.redirectUri],
    ["provider", request.provider],
  ]
    .map(([name, value]) => `<input type="hidden" name="${name}" value="${escapeHtml(value!)}">`)
    .join("");
  const providerNote =
    request.provider === "google" || request.provider === "github"
      ? `<p class="note">This local development server has no connection to outside sign-in services. Sign in with your Velorn email and password instead.</p>`
      : "";
  const passkey =
    request.provider === "passkey"
      ? `<button type="button" id="passkey-sign-in">Sign in with a passkey</button><p id="status" role="status"></p>
<p class="note">Or sign in with your email and password:</p><script src="/auth/assets/passkeys.js" defer></script>`
      : "";
  const error = options.error ? `<p class="error" role="alert">${escapeHtml(options.error)}</p>` : "";
  const code = options.askCode
    ? `<label for="code">Authenticator code or recovery code</label><input id="code" name="code" autocomplete="one-time-code" required autofocus>`
    : "";
  return htmlPage(
    "Sign in to Velorn",
    `${providerNote}${error}${passkey}<form id="sign-in" method="post" action="/auth/login">${hidden}
<label for="email">Email</label><input id="email" name="email" type="email" autocomplete="username" value="${escapeHtml(options.email ?? "")}" required ${options.askCode ? "" : "autofocus"}>
<label for="password">Password</label><input id="password" name="password" type="password" autocomplete="current-password" required>
${code}<button type="submit">Sign in</button></form>`,
  );
}

const errorPage = (message: string) => htmlPage("Sign-in failed", `<p class="error" role="alert">${escapeHtml(message)}</p>`);

/** What the passkey button of the sign-in page sends: the sign-in request's fields and the assertion. */
const PasskeySignIn = z.object({
  challengeId: z.string(),
  response: WebAuthnJson,
  client: z.string(),
  code_challenge: z.string(),
  state: z.string(),
  redirect_uri: z.string(),
});

export function registerLoginPage(router: Router, api: ApiRegistrar, ctx: ServerContext): void {
  router.add("GET", "/auth/login", async (route) => {
    const request = signInRequest(route.url.searchParams);
    if (typeof request === "string") return sendHtml(route.res, 400, errorPage(request));
    if (request.provider === "passkey" && !onPasskeyOrigin(ctx, route)) return;
    sendHtml(route.res, 200, formPage(request));
  });

  router.add("POST", "/auth/login", async (route) => {
    const fields = new URLSearchParams(await readBodyText(route.req, FORM_LIMIT));
    const request = signInRequest(fields);
    if (typeof request === "string") return sendHtml(route.res, 400, errorPage(request));
    await finishSignIn(ctx, route, request, fields);
  });

  api.route("POST", "/auth/login/passkey", {
    open: true,
    body: PasskeySignIn,
    reply: AppCodeResponse,
    handle({ body }) {
      const { challengeId, response, ...fields } = body;
      const request = signInRequest(new URLSearchParams(fields));
      if (typeof request === "string") throw badRequest("INVALID_REQUEST", request);
      const user = userOfPasskeyAssertion(ctx, challengeId, response);
      return { redirectTo: callbackUrl(request, issueOneTimeCode(ctx, "browser_sign_in", user.id, request.codeChallenge)) };
    },
  });
}

/** The app's callback carrying a sign-in code and the state the app chose. */
function callbackUrl(request: SignInRequest, code: string): string {
  const target = new URL(request.redirectUri);
  target.searchParams.set("code", code);
  target.searchParams.set("state", request.state);
  return target.toString();
}

const TOO_MANY_ATTEMPTS = "Too many attempts. Try again later.";

/** Runs a rate-limit count; true when the limit refused it, which the page shows as text, not as JSON. */
function refusedByLimit(count: () => void): boolean {
  try {
    count();
    return false;
  } catch (failure) {
    if (failure instanceof ApiFailure) return true;
    throw failure;
  }
}

/** Checks the typed credentials and hands a single-use code back to the app through its deep link. */
async function finishSignIn(ctx: ServerContext, { req, res }: RouteRequest, request: SignInRequest, fields: URLSearchParams): Promise<void> {
  const email = (fields.get("email") ?? "").trim().toLowerCase();
  const password = fields.get("password") ?? "";
  const code = (fields.get("code") ?? "").trim();
  const again = (status: number, error: string, askCode = false) => sendHtml(res, status, formPage(request, { email, error, askCode }));
  let user: UserRow | null;
  try {
    user = await checkSignInPassword(ctx, req, email, password);
  } catch (failure) {
    if (failure instanceof ApiFailure) return again(429, TOO_MANY_ATTEMPTS);
    throw failure;
  }
  if (!user) return again(401, "Incorrect email or password.");
  if (user.status !== "active") return again(403, "Finish creating your account in the app first.");
  if (user.totp_secret !== null) {
    if (code === "") return again(200, "Enter the code from your authenticator app, or one of your recovery codes.", true);
    if (refusedByLimit(() => countSecondFactorAttempt(ctx, user.id))) return again(429, TOO_MANY_ATTEMPTS, true);
    if (!checkSecondFactor(ctx, user, code.toLowerCase())) return again(401, "That code is incorrect.", true);
    forgiveSecondFactor(ctx, user.id);
  }
  redirect(res, callbackUrl(request, issueOneTimeCode(ctx, "browser_sign_in", user.id, request.codeChallenge)));
}
