import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { useEffect } from "react";
import { MemoryRouter, Route, Routes, useLocation, useNavigationType } from "react-router-dom";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { ToastProvider } from "../../design/Toast";
import { BridgeContext } from "../../platform/bridge-context";
import { errorReply, jsonReply } from "../../test/scripted-http";
import { startScriptedPage } from "../../test/scripted-page";
import { authStore, initialAuthState } from "../auth-store";
import { forgetPendingPassword } from "../pending-password";
import { cancelBrowserSignIn } from "../browser-sign-in";
import { browserSignInStore } from "../sign-in-stores";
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
    await waitFor(() => expect(path).toBe("/verify-email?email=ada%40example.com"), { timeout: 5000 });
    expect(screen.getByTestId("toast").textContent).toBe("We sent a verification code to your email.");
  });

  it("shows only the waiting card while a browser sign-in waits, and the failure after a failed exchange", async () => {
    show("/sign-in");
    fireEvent.click(screen.getByTestId("signin-google"));
    await screen.findByTestId("signin-browser-waiting", {}, { timeout: 5000 });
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
    await waitFor(() => expect(field("signup-username").textContent).toContain("This username is already taken"), { timeout: 5000 });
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
    expect(await screen.findByTestId("verify-error", {}, { timeout: 5000 })).toBeTruthy();
    expect(screen.getByTestId("verify-error").textContent).toBe("That code is incorrect. 0 attempts left.");
    expect((screen.getByTestId("verify-otp-digit-0") as HTMLInputElement).value).toBe("");

    type("verify-otp-digit-0", "654321");
    await waitFor(() => expect(screen.getByTestId("verify-error").textContent).toBe("This code has expired. Request a new one."), { timeout: 5000 });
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
    await waitFor(() => expect(resend.disabled).toBe(false), { timeout: 5000 });
    fireEvent.click(resend);
    fireEvent.click(resend);
    await waitFor(() => expect(resend.textContent).toMatch(/^Resend code \(in/), { timeout: 5000 });
    expect(page.http.count("POST /v1/auth/otp/resend")).toBe(1);
  });

  it("goes Back as a new history entry, so that the browser's Back returns to the code", async () => {
    show("/verify-email?email=ada%40example.com");
    fireEvent.click(screen.getByTestId("verify-back"));
    await waitFor(() => expect(path).toBe("/sign-up"));
    expect(arrivedBy).toBe("PUSH");
  });
});
