import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { useEffect } from "react";
import { MemoryRouter, Route, Routes, useLocation, useNavigationType } from "react-router-dom";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ToastProvider } from "../../design/Toast";
import { BridgeContext } from "../../platform/bridge-context";
import { sampleUser } from "../../test/sample-user";
import { errorReply, jsonReply, tokenPair } from "../../test/scripted-http";
import { startScriptedPage } from "../../test/scripted-page";
import { authStore, initialAuthState } from "../auth-store";
import { forgetPendingPassword, pendingPassword } from "../pending-password";
import { cancelBrowserSignIn } from "../browser-sign-in";
import { browserSignInStore, mfaChallengeStore } from "../sign-in-stores";
import { MfaScreen } from "./MfaScreen";
import { SignInScreen } from "./SignInScreen";
import { SignUpScreen } from "./SignUpScreen";
import { VerifyEmailScreen } from "./VerifyEmailScreen";

let path = "";
let arrivedBy = "";
function Where() {
  const location = useLocation();
  const navigationType = useNavigationType();
  useEffect(() => {
    path = `${location.pathname}${location.search}`;
    arrivedBy = navigationType;
  });
  return null;
}

function show(at: string) {
  const page = startScriptedPage({ refresh: false, bridge: { browser: { open: async () => {} } } as never });
  render(
    <BridgeContext.Provider value={page.bridge}>
      <ToastProvider>
        <MemoryRouter initialEntries={[at]}>
          <Routes>
            <Route path="/sign-in" element={<SignInScreen />} />
            <Route path="/sign-up" element={<SignUpScreen />} />
            <Route path="/verify-email" element={<VerifyEmailScreen />} />
            <Route path="/mfa" element={<MfaScreen />} />
            <Route path="*" element={null} />
          </Routes>
          <Where />
        </MemoryRouter>
      </ToastProvider>
    </BridgeContext.Provider>,
  );
  return page;
}

const type = (testId: string, value: string) => fireEvent.change(screen.getByTestId(testId), { target: { value } });
const field = (testId: string) => screen.getByTestId(testId).closest(".vn-text-field")!;
const submit = (testId: string) => screen.getByTestId(testId) as HTMLButtonElement;

beforeAll(readyCrypto);

beforeEach(() => {
  authStore.setState({ ...initialAuthState(), status: "signedOut" });
  cancelBrowserSignIn();
  forgetPendingPassword();
});

describe("the sign-in screen", () => {
  it.each([
    ["an e-mail without a dot after the @", "ada@example", "secret1", "Enter a valid email address", "signin-email"],
    ["an empty password", "ada@example.com", "", "Enter your password", "signin-password"],
  ])("shows the field's error and sends nothing for %s", async (_case, email, password, message, testId) => {
    const page = show("/sign-in");
    type("signin-email", email);
    type("signin-password", password);
    fireEvent.click(submit("signin-submit"));
    expect(field(testId).textContent).toContain(message);
    expect(page.http.calls).toEqual([]);
  });

  it("opens the verify screen for the lower-cased e-mail of an account not yet verified", async () => {
    const page = show("/sign-in");
    page.http.on("POST /v1/auth/login", errorReply(403, "EMAIL_NOT_VERIFIED"));
    type("signin-email", " Ada@Example.com ");
    type("signin-password", "secret1");
    fireEvent.click(submit("signin-submit"));
    await waitFor(() => expect(path).toBe("/verify-email?email=ada%40example.com"));
    expect(screen.getByTestId("toast").textContent).toBe("We sent a verification code to your email.");
  });

  it("shows only the waiting card while a browser sign-in waits, and the failure after a failed exchange", async () => {
    show("/sign-in");
    fireEvent.click(screen.getByTestId("signin-google"));
    await screen.findByTestId("signin-browser-waiting");
    expect(screen.queryByTestId("signin-email")).toBeNull();
    act(() => browserSignInStore.setState({ pending: null, completing: false, error: new Error("refused") }));
    expect(screen.getByTestId("signin-browser-error").textContent).toBe("That sign-in didn’t complete. Please try again.");
    expect(screen.getByTestId("signin-email")).toBeTruthy();
  });
});

describe("the sign-up screen", () => {
  it("is enabled only with a first name, a usable username, an e-mail and a strong password", async () => {
    const page = show("/sign-up");
    page.http.on("GET /v1/auth/username-available", jsonReply(200, { username: "ada", available: false }));
    type("signup-first-name", "Ada");
    type("signup-email", "ada@example.com");
    type("signup-password", "abcdefgh");
    type("signup-username", "Ad A");
    expect((screen.getByTestId("signup-username") as HTMLInputElement).value).toBe("ada");
    // While the check runs the form may go ahead; the server decides.
    expect(submit("signup-submit").disabled).toBe(true);
    type("signup-password", "abcdefg1");
    expect(submit("signup-submit").disabled).toBe(false);
    expect(screen.getByTestId("signup-password-rules").querySelectorAll('[data-ok="true"]')).toHaveLength(3);
    await waitFor(() => expect(field("signup-username").textContent).toContain("This username is already taken"));
    expect(submit("signup-submit").disabled).toBe(true);
    type("signup-username", "admin");
    expect(field("signup-username").textContent).toContain("This username is reserved");
    type("signup-username", "ada_l");
    type("signup-first-name", "  ");
    expect(submit("signup-submit").disabled).toBe(true);
  });
});

describe("the verify screen", () => {
  it("offers a new code at once once the code expired, and counts attempts left otherwise", async () => {
    const page = show("/verify-email?email=ada%40example.com");
    page.http.on(
      "POST /v1/auth/signup/verify",
      errorReply(400, "OTP_INVALID", { attemptsRemaining: "a few" }),
      errorReply(400, "OTP_EXPIRED"),
    );
    const resend = screen.getByTestId("verify-resend") as HTMLButtonElement;
    expect(resend.disabled).toBe(true);
    expect(resend.textContent).toMatch(/^Resend code \(in (1:00|0:59)\)$/);

    type("verify-otp-digit-0", "123456");
    expect(await screen.findByTestId("verify-error")).toBeTruthy();
    expect(screen.getByTestId("verify-error").textContent).toBe("That code is incorrect. 0 attempts left.");
    expect((screen.getByTestId("verify-otp-digit-0") as HTMLInputElement).value).toBe("");

    type("verify-otp-digit-0", "654321");
    await waitFor(() => expect(screen.getByTestId("verify-error").textContent).toBe("This code has expired. Request a new one."));
    expect(resend.disabled).toBe(false);
    expect(resend.textContent).toBe("Resend code");
    expect(authStore.getState().user).toBeNull();
  });

  it("asks for one new code however quickly the resend is pressed twice", async () => {
    const page = show("/verify-email?email=ada%40example.com");
    page.http.on("POST /v1/auth/signup/verify", errorReply(400, "OTP_EXPIRED"));
    page.http.on("POST /v1/auth/otp/resend", jsonReply(200, { resendAvailableInSec: 60 }));
    type("verify-otp-digit-0", "123456");
    const resend = screen.getByTestId("verify-resend") as HTMLButtonElement;
    await waitFor(() => expect(resend.disabled).toBe(false));
    fireEvent.click(resend);
    fireEvent.click(resend);
    await waitFor(() => expect(resend.textContent).toMatch(/^Resend code \(in/));
    expect(page.http.count("POST /v1/auth/otp/resend")).toBe(1);
  });

  it("goes Back as a new history entry, so that the browser's Back returns to the code", async () => {
    show("/verify-email?email=ada%40example.com");
    fireEvent.click(screen.getByTestId("verify-back"));
    await waitFor(() => expect(path).toBe("/sign-up"));
    expect(arrivedBy).toBe("PUSH");
  });
});

describe("the verify screen after a restart", () => {
  it("asks for the sign-up's password when the server needs it and sends it with the same code", async () => {
    const page = show("/verify-email?email=ada%40example.com");
    page.http.on(
      "POST /v1/auth/signup/verify",
      errorReply(400, "PASSWORD_REQUIRED"),
      jsonReply(200, { user: sampleUser(), tokens: tokenPair("verified", Date.now()) }),
    );
    expect(screen.queryByTestId("verify-password")).toBeNull();
    type("verify-otp-digit-0", "123456");
    const password = await screen.findByTestId("verify-password");
    expect(field("verify-password").querySelector("label")?.textContent).toBe("Password");
    expect(field("verify-password").textContent).toContain("Enter the password you chose when you signed up.");
    expect(screen.queryByTestId("verify-error")).toBeNull();
    // The code was not checked: it stays, and the button waits for the password.
    expect((screen.getByTestId("verify-otp-digit-0") as HTMLInputElement).value).toBe("1");
    expect(submit("verify-submit").disabled).toBe(true);

    fireEvent.change(password, { target: { value: "Password123" } });
    expect(submit("verify-submit").disabled).toBe(false);
    fireEvent.click(submit("verify-submit"));
    await waitFor(() => expect(path).toBe("/onboarding/workspace"));
    const calls = page.http.callsTo("POST /v1/auth/signup/verify").map((call) => call.body as Record<string, unknown>);
    expect(calls[0]).not.toHaveProperty("password");
    expect(calls[1]).toMatchObject({ email: "ada@example.com", code: "123456", password: "Password123" });
    // Kept for encryption set-up, which refuses a passphrase equal to it.
    expect(pendingPassword()).toBe("Password123");
  });
});

describe("the second-factor screen", () => {
  const showChallenge = (methods: ("totp" | "recovery_code" | "email")[]) => {
    mfaChallengeStore.setState({ challenge: { challenge: { mfaRequired: true, mfaToken: "m", methods }, email: "ada@example.com" } });
    return show("/mfa");
  };
  const emailOff = "E-mailed codes are off after a password reset; use your authenticator app or a recovery code.";

  it("says that e-mailed codes are off when the challenge leaves them out, and mails nothing", async () => {
    const page = showChallenge(["totp", "recovery_code"]);
    fireEvent.click(screen.getByTestId("mfa-email"));
    expect(await screen.findByText(emailOff)).toBeTruthy();
    expect(screen.queryByTestId("mfa-code-digit-0")).toBeNull();
    expect(submit("mfa-submit").disabled).toBe(true);
    expect(page.http.callsTo("POST /v1/auth/mfa/email/send")).toHaveLength(0);
    // The other two modes still work.
    fireEvent.click(screen.getByTestId("mfa-use-recovery"));
    expect(screen.getByTestId("mfa-recovery")).toBeTruthy();
  });

  it("says the same when the server refuses to mail a code", async () => {
    const page = showChallenge(["totp", "recovery_code", "email"]);
    page.http.on("POST /v1/auth/mfa/email/send", errorReply(403, "FORBIDDEN", { reason: "email_codes_off" }));
    fireEvent.click(screen.getByTestId("mfa-email"));
    expect(await screen.findByText(emailOff)).toBeTruthy();
    expect(screen.queryByTestId("mfa-error")).toBeNull();
    expect(screen.queryByTestId("mfa-code-digit-0")).toBeNull();
  });

  it("mails a code when the challenge offers it", async () => {
    const page = showChallenge(["totp", "recovery_code", "email"]);
    page.http.on("POST /v1/auth/mfa/email/send", jsonReply(200, { resendAvailableInSec: 60 }));
    fireEvent.click(screen.getByTestId("mfa-email"));
    expect(await screen.findByText("We emailed a 6-digit code to ada@example.com.")).toBeTruthy();
    expect(page.http.callsTo("POST /v1/auth/mfa/email/send")).toHaveLength(1);
  });
});
