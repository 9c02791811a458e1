import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { UserDto } from "@velorn/shared";
import type { ReactElement } from "react";
import { MemoryRouter } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../../design/Toast";
import { TooltipProvider } from "../../design/Tooltip";
import { BridgeContext } from "../../platform/bridge-context";
import type { PlatformBridge } from "../../platform/platform-bridge";
import { sampleUser } from "../../test/sample-user";
import { errorReply, jsonReply, tokenPair, type Answer } from "../../test/scripted-http";
import { startScriptedPage } from "../../test/scripted-page";
import { authStore, initialAuthState } from "../auth-store";
import { AccountPane, SecurityPane } from "./AccountPanes";

const noContent: Answer = () => new Response(null, { status: 204 });

function show(pane: ReactElement, user: UserDto, bridge: Partial<PlatformBridge> = {}) {
  const saved: Array<{ name: string; contents: string }> = [];
  const opened: string[] = [];
  const page = startScriptedPage({
    bridge: {
      files: { saveText: async (name: string, contents: string) => (saved.push({ name, contents }), true) },
      browser: { open: async (url: string) => void opened.push(url) },
      ...bridge,
    } as Partial<PlatformBridge>,
  });
  authStore.setState({
    ...initialAuthState(),
    status: "signedIn",
    user,
    encryption: "unlocked",
    accessToken: tokenPair("signed-in", Date.now()).accessToken,
  });
  const queries = new QueryClient({ defaultOptions: { queries: { retry: false } } });
  render(
    <BridgeContext.Provider value={page.bridge}>
      <QueryClientProvider client={queries}>
        <TooltipProvider>
          <ToastProvider>
            <MemoryRouter>{pane}</MemoryRouter>
          </ToastProvider>
        </TooltipProvider>
      </QueryClientProvider>
    </BridgeContext.Provider>,
  );
  return { ...page, saved, opened };
}

const type = (testId: string, value: string) => fireEvent.change(screen.getByTestId(testId), { target: { value } });
const button = (testId: string) => screen.getByTestId(testId) as HTMLButtonElement;
const field = (testId: string) => screen.getByTestId(testId).closest(".vn-text-field")!;
const toasts = () => screen.queryAllByTestId("toast").map((toast) => toast.textContent);
const account = () => <AccountPane onDeleted={() => {}} />;

beforeEach(() => authStore.setState(initialAuthState()));

describe("the profile", () => {
  it("sends only the emptied last name, and takes the reply as the user", async () => {
    const page = show(account(), sampleUser({ lastName: "Lovelace" }));
    page.http.on("PATCH /v1/me", jsonReply(200, sampleUser({ lastName: "" })));
    expect(button("settings-profile-save").disabled).toBe(true);
    type("settings-last-name", "   ");
    fireEvent.click(button("settings-profile-save"));
    await waitFor(() => expect(toasts()).toContain("Profile updated"));
    expect(page.http.callsTo("PATCH /v1/me").map((call) => call.body)).toEqual([{ lastName: "" }]);
    expect(authStore.getState().user?.lastName).toBe("");
    expect(button("settings-profile-save").disabled).toBe(true);
  });

  it("treats the current username in capitals as unchanged: no availability check, nothing to save", async () => {
    const page = show(account(), sampleUser({ username: "ada" }));
    type("settings-username", "ADA");
    await new Promise((resolve) => setTimeout(resolve, 500));
    expect(page.http.count("GET /v1/auth/username-available")).toBe(0);
    expect(button("settings-profile-save").disabled).toBe(true);
  });

  it("shows a taken username under its field until the next edit, and needs a first name", async () => {
    const page = show(account(), sampleUser());
    page.http.on("GET /v1/auth/username-available", jsonReply(200, { username: "countess", available: true }));
    page.http.on("PATCH /v1/me", errorReply(409, "USERNAME_TAKEN"));
    type("settings-username", "countess");
    fireEvent.click(button("settings-profile-save"));
    await waitFor(() => expect(field("settings-username").textContent).toContain("This username is already taken"));
    type("settings-username", "countess2");
    expect(field("settings-username").textContent).not.toContain("This username is already taken");
    type("settings-first-name", " ");
    expect(field("settings-first-name").textContent).toContain("Enter your first name");
    expect(button("settings-profile-save").disabled).toBe(true);
  });
});

describe("the e-mail change", () => {
  it.each([
    { typed: "ADA@Example.com", password: "secret", enabled: false },
    { typed: "new@example", password: "secret", enabled: false },
    { typed: "new@example.com", password: "", enabled: false },
    { typed: " New@Example.com ", password: "secret", enabled: true },
  ])("with $typed and password '$password' Send code is enabled: $enabled", ({ typed, password, enabled }) => {
    show(account(), sampleUser({ email: "ada@example.com" }));
    type("email-new", typed);
    type("email-password", password);
    expect(button("email-send").disabled).toBe(!enabled);
  });

  it("asks no password of an account without one, and names an address already in use", async () => {
    const page = show(account(), sampleUser({ hasPassword: false }));
    page.http.on("POST /v1/me/email/change", errorReply(409, "CONFLICT"));
    expect(screen.queryByTestId("email-password")).toBeNull();
    type("email-new", "Taken@Example.com");
    fireEvent.click(button("email-send"));
    await waitFor(() => expect(screen.getByTestId("email-error").textContent).toBe("Another account already uses that email."));
    expect(page.http.callsTo("POST /v1/me/email/change")[0]!.body).toEqual({ newEmail: "taken@example.com" });
  });

  it("verifies the mailed code, empties the code after a wrong one and returns to an empty request step", async () => {
    const page = show(account(), sampleUser());
    page.http.on("POST /v1/me/email/change", jsonReply(200, { email: "new@example.com", otpExpiresInSec: 600, resendAvailableInSec: 60 }));
    page.http.on("POST /v1/me/email/verify", errorReply(400, "OTP_INVALID"), jsonReply(200, sampleUser({ email: "new@example.com" })));
    type("email-new", "new@example.com");
    type("email-password", "secret");
    fireEvent.click(button("email-send"));
    await waitFor(() => expect(screen.getByTestId("email-section").textContent).toContain("Enter the 6-digit code we sent to new@example.com."));

    fireEvent.paste(screen.getByTestId("email-code-digit-0"), { clipboardData: { getData: () => "111111" } });
    await waitFor(() => expect(screen.getByTestId("email-error").textContent).toBe("The server says OTP_INVALID"));
    expect((screen.getByTestId("email-code-digit-0") as HTMLInputElement).value).toBe("");

    fireEvent.paste(screen.getByTestId("email-code-digit-0"), { clipboardData: { getData: () => "222222" } });
    await waitFor(() => expect(toasts()).toContain("Your email is now new@example.com"));
    expect(page.http.callsTo("POST /v1/me/email/verify").map((call) => call.body)).toEqual([{ code: "111111" }, { code: "222222" }]);
    expect(authStore.getState().user?.email).toBe("new@example.com");
    expect((screen.getByTestId("email-new") as HTMLInputElement).value).toBe("");
  });
});

describe("the password", () => {
  it.each([
    { current: "", next: "newpassw0rd", confirm: "newpassw0rd", enabled: false },
    { current: "old", next: "newpassword", confirm: "newpassword", enabled: false },
    { current: "old", next: "newpassw0rd", confirm: "newpassw0r", enabled: false },
    { current: "newpassw0rd", next: "newpassw0rd", confirm: "newpassw0rd", enabled: false },
    { current: "old", next: "ada@example.com1", confirm: "ada@example.com1", enabled: true },
    { current: "old", next: "newpassw0rd", confirm: "newpassw0rd", enabled: true },
  ])("current '$current', new '$next', confirmed '$confirm': enabled $enabled", ({ current, next, confirm, enabled }) => {
    show(account(), sampleUser());
    type("password-current", current);
    type("password-new", next);
    type("password-confirm", confirm);
    expect(button("password-save").disabled).toBe(!enabled);
  });

  it("sets a first password without a current one, then offers the change form", async () => {
    const page = show(account(), sampleUser({ hasPassword: false }));
    page.http.on("POST /v1/me/password", noContent);
    expect(screen.getByTestId("password-section").querySelector("h3")!.textContent).toBe("Set a password");
    expect(screen.queryByTestId("password-current")).toBeNull();
    type("password-new", "firstpassw0rd");
    type("password-confirm", "firstpassw0rd");
    fireEvent.click(button("password-save"));
    await waitFor(() => expect(toasts()).toContain("Password set. You can now sign in with your email and password."));
    expect(page.http.callsTo("POST /v1/me/password")[0]!.body).toEqual({ newPassword: "firstpassw0rd" });
    expect(screen.getByTestId("password-section").querySelector("h3")!.textContent).toBe("Password");
    expect((screen.getByTestId("password-current") as HTMLInputElement).value).toBe("");
    expect(button("password-save").textContent).toBe("Change password");
  });

  it("says so when the current password is wrong", async () => {
    const page = show(account(), sampleUser());
    page.http.on("POST /v1/me/password", errorReply(401, "INVALID_CREDENTIALS"));
    type("password-current", "wrong one");
    type("password-new", "newpassw0rd");
    type("password-confirm", "newpassw0rd");
    fireEvent.click(button("password-save"));
    await waitFor(() => expect(screen.getByTestId("password-error").textContent).toBe("Your current password is incorrect."));
  });
});

describe("the account deletion", () => {
  it("needs DELETE in capitals and the password, and names shared workspaces that block it", async () => {
    const page = show(account(), sampleUser());
    page.http.on("DELETE /v1/me", errorReply(403, "FORBIDDEN", { reason: "owns_shared_workspaces" }), errorReply(401, "INVALID_CREDENTIALS"));
    fireEvent.click(button("delete-account-open"));
    type("delete-account-confirm-text", "delete");
    type("delete-account-password", "secret");
    expect(button("delete-account-confirm").disabled).toBe(true);
    type("delete-account-confirm-text", "DELETE");
    fireEvent.click(button("delete-account-confirm"));
    await waitFor(() =>
      expect(screen.getByTestId("delete-account-error").textContent).toBe(
        "You own workspaces that other people use. Transfer their ownership or remove the other members first.",
      ),
    );
    fireEvent.click(button("delete-account-confirm"));
    await waitFor(() => expect(screen.getByTestId("delete-account-error").textContent).toBe("Your password is incorrect."));
    expect(page.http.callsTo("DELETE /v1/me")[0]!.body).toEqual({ password: "secret" });
    expect(authStore.getState().status).toBe("signedIn");
  });

  it("proves an account without a password by a mailed code, then signs out and closes the settings", async () => {
    const onDeleted = vi.fn();
    const page = show(<AccountPane onDeleted={onDeleted} />, sampleUser({ hasPassword: false }));
    page.http.on("POST /v1/me/delete/code", noContent);
    page.http.on("DELETE /v1/me", noContent);
    page.http.on("POST /v1/auth/logout", errorReply(401, "INVALID_TOKEN"));
    fireEvent.click(button("delete-account-open"));
    expect(screen.queryByTestId("delete-account-password")).toBeNull();
    type("delete-account-confirm-text", "DELETE");
    fireEvent.click(button("delete-account-send-code"));
    await screen.findByTestId("delete-account-code");
    expect(screen.queryByTestId("delete-account-send-code")).toBeNull();
    fireEvent.paste(screen.getByTestId("delete-account-code-digit-0"), { clipboardData: { getData: () => "123456" } });
    // The code is not sent on its own: the user still presses the button.
    expect(page.http.count("DELETE /v1/me")).toBe(0);
    fireEvent.click(button("delete-account-confirm"));
    await waitFor(() => expect(toasts()).toContain("Your account was deleted"));
    expect(page.http.callsTo("DELETE /v1/me")[0]!.body).toEqual({ code: "123456" });
    expect(onDeleted).toHaveBeenCalledOnce();
    expect(authStore.getState().status).toBe("signedOut");
    expect(screen.queryByTestId("delete-account-dialog")).toBeNull();
  });
});

describe("two-factor authentication", () => {
  const codes = Array.from({ length: 10 }, (_, n) => `code-${String.fromCharCode(97 + n)}aaa`.slice(0, 9));
  const setup = { secret: "JBSWY3DPEHPK3PXP", otpauthUrl: "otpauth://totp/Velorn:ada?secret=JBSWY3DPEHPK3PXP", qrDataUrl: "data:image/gif;base64,R0lGODlhAQABAAAAACw=" };
  let logged: unknown[][];

  beforeEach(() => {
    logged = [];
    for (const method of ["log", "info", "warn", "error", "debug"] as const) {
      vi.spyOn(console, method).mockImplementation((...args: unknown[]) => void logged.push(args));
    }
  });
  afterEach(() => vi.restoreAllMocks());

  it("turns on with the app's code, shows the codes once, saves them to the file and keeps them nowhere", async () => {
    const page = show(<SecurityPane />, sampleUser());
    page.http.on("GET /v1/me/passkeys", jsonReply(200, { passkeys: [] }));
    page.http.on("GET /v1/me/sessions", jsonReply(200, { sessions: [] }));
    page.http.on("POST /v1/me/mfa/totp/setup", jsonReply(200, setup));
    page.http.on("POST /v1/me/mfa/totp/enable", errorReply(400, "OTP_INVALID"), jsonReply(200, { recoveryCodes: codes }));
    page.http.on("GET /v1/me", jsonReply(200, sampleUser({ mfa: { totpEnabled: true, passkeyCount: 0 } })));
    expect(screen.getByTestId("tfa-status").textContent).toBe("Off · Add a code from an authenticator app to password sign-ins.");

    fireEvent.click(button("tfa-enable"));
    await screen.findByTestId("tfa-setup");
    expect((screen.getByTestId("tfa-qr") as HTMLImageElement).src).toBe(setup.qrDataUrl);
    expect(screen.getByTestId("tfa-qr").getAttribute("alt")).toBe("QR code for your authenticator app");
    expect(screen.getByTestId("tfa-secret").textContent).toBe(setup.secret);

    fireEvent.paste(screen.getByTestId("tfa-code-digit-0"), { clipboardData: { getData: () => "000000" } });
    await waitFor(() => expect(screen.getByTestId("tfa-error").textContent).toBe("The server says OTP_INVALID"));
    expect((screen.getByTestId("tfa-code-digit-0") as HTMLInputElement).value).toBe("");
    fireEvent.paste(screen.getByTestId("tfa-code-digit-0"), { clipboardData: { getData: () => "123456" } });
    await screen.findByTestId("tfa-codes");
    expect(screen.getByTestId("tfa-codes").querySelectorAll("li")).toHaveLength(10);
    await waitFor(() => expect(authStore.getState().user?.mfa.totpEnabled).toBe(true));

    fireEvent.click(button("tfa-save"));
    await waitFor(() => expect(page.saved).toHaveLength(1));
    expect(page.saved[0]).toEqual({ name: "velorn-recovery-codes.txt", contents: `Velorn recovery codes\nEach code works once.\n\n${codes.join("\n")}\n` });
    expect(button("tfa-done").disabled).toBe(true);
    fireEvent.click(screen.getByTestId("tfa-saved"));
    fireEvent.click(button("tfa-done"));
    await waitFor(() => expect(toasts()).toContain("Two-factor authentication is on"));
    expect(screen.queryByTestId("tfa-codes")).toBeNull();
    expect(screen.getByTestId("tfa-status").textContent).toContain("On");

    // Shown once: nothing of the secret or the codes is left on the device or in the console.
    const kept = [localStorage, sessionStorage].flatMap((storage) => Object.keys(storage).map((key) => storage.getItem(key) ?? ""));
    const secrets = [setup.secret, ...codes];
    expect(kept.filter((value) => secrets.some((secret) => value.includes(secret)))).toEqual([]);
    expect(logged.filter((args) => secrets.some((secret) => JSON.stringify(args.map(String)).includes(secret)))).toEqual([]);
    expect(document.body.textContent).not.toContain(setup.secret);
  });

  it("replaces the codes with a recovery code typed in capitals, sent lower-cased; refuses one with a 1", async () => {
    const page = show(<SecurityPane />, sampleUser({ mfa: { totpEnabled: true, passkeyCount: 0 } }));
    page.http.on("GET /v1/me/passkeys", jsonReply(200, { passkeys: [] }));
    page.http.on("GET /v1/me/sessions", jsonReply(200, { sessions: [] }));
    page.http.on("POST /v1/me/mfa/recovery-codes", jsonReply(200, { recoveryCodes: codes }));
    fireEvent.click(button("tfa-regenerate"));
    type("tfa-prompt-code", "ABCD-EFG1");
    expect(button("tfa-prompt-submit").disabled).toBe(true);
    type("tfa-prompt-code", " ABCD-EFGH ");
    fireEvent.click(button("tfa-prompt-submit"));
    await screen.findByTestId("tfa-codes");
    expect(page.http.callsTo("POST /v1/me/mfa/recovery-codes")[0]!.body).toEqual({ code: "abcd-efgh" });
    fireEvent.click(screen.getByTestId("tfa-saved"));
    fireEvent.click(button("tfa-done"));
    await waitFor(() => expect(toasts()).toContain("Recovery codes replaced"));
  });

  it("turns off with an authenticator code and keeps the prompt with the error after a refusal", async () => {
    const page = show(<SecurityPane />, sampleUser({ mfa: { totpEnabled: true, passkeyCount: 0 } }));
    page.http.on("GET /v1/me/passkeys", jsonReply(200, { passkeys: [] }));
    page.http.on("GET /v1/me/sessions", jsonReply(200, { sessions: [] }));
    page.http.on("POST /v1/me/mfa/totp/disable", errorReply(401, "INVALID_CREDENTIALS"), noContent);
    page.http.on("GET /v1/me", jsonReply(200, sampleUser()));
    fireEvent.click(button("tfa-disable"));
    type("tfa-prompt-code", "123456");
    fireEvent.click(button("tfa-prompt-submit"));
    await waitFor(() => expect(screen.getByTestId("tfa-error").textContent).toBe("Incorrect email or password."));
    expect(screen.getByTestId("tfa-prompt-code")).toBeTruthy();
    fireEvent.click(button("tfa-prompt-submit"));
    await waitFor(() => expect(toasts()).toContain("Two-factor authentication is off"));
    expect(screen.getByTestId("tfa-status").textContent).toContain("Off");
    expect(screen.queryByTestId("tfa-prompt-code")).toBeNull();
  });
});

describe("passkeys", () => {
  const passkey = (id: string, overrides = {}) => ({
    id,
    name: `Key ${id}`,
    deviceType: "multiDevice",
    backedUp: false,
    createdAt: "2026-02-01T09:00:00.000Z",
    lastUsedAt: null,
    ...overrides,
  });
  const ids = ["01890a5d-ac96-774b-bcce-b302099a8001", "01890a5d-ac96-774b-bcce-b302099a8002"] as const;

  it("lists each with its badge and dates, renames one and refetches the list and the user", async () => {
    const page = show(<SecurityPane />, sampleUser());
    page.http.on("GET /v1/me/sessions", jsonReply(200, { sessions: [] }));
    page.http.on(
      "GET /v1/me/passkeys",
      jsonReply(200, { passkeys: [passkey(ids[0]), passkey(ids[1], { backedUp: true, lastUsedAt: "2026-02-03T09:00:00.000Z" })] }),
      jsonReply(200, { passkeys: [passkey(ids[0], { name: "Laptop" })] }),
    );
    page.http.on(`PATCH /v1/me/passkeys/${ids[0]}`, jsonReply(200, passkey(ids[0], { name: "Laptop" })));
    page.http.on("GET /v1/me", jsonReply(200, sampleUser({ mfa: { totpEnabled: false, passkeyCount: 1 } })));
    const first = await screen.findByTestId(`passkey-${ids[0]}`);
    expect(first.textContent).toContain("Last used Never");
    expect(first.textContent).not.toContain("Synced");
    expect(screen.getByTestId(`passkey-${ids[1]}`).textContent).toContain("Synced");

    fireEvent.click(screen.getByTestId(`passkey-rename-${ids[0]}`));
    expect((screen.getByTestId("passkey-rename-input") as HTMLInputElement).value).toBe(`Key ${ids[0]}`);
    type("passkey-rename-input", "   ");
    expect(button("passkey-rename-save").disabled).toBe(true);
    type("passkey-rename-input", "  Laptop ");
    fireEvent.click(button("passkey-rename-save"));
    await waitFor(() => expect(screen.queryByTestId(`passkey-${ids[1]}`)).toBeNull());
    expect(page.http.callsTo(`PATCH /v1/me/passkeys/${ids[0]}`)[0]!.body).toEqual({ name: "Laptop" });
    expect(screen.queryByTestId("passkey-rename-dialog")).toBeNull();
    await waitFor(() => expect(authStore.getState().user?.mfa.passkeyCount).toBe(1));
  });

  it("opens the passkey page in the browser with the hand-off code, and shows an empty list as such", async () => {
    const page = show(<SecurityPane />, sampleUser());
    page.http.on("GET /v1/me/sessions", jsonReply(200, { sessions: [] }));
    page.http.on("GET /v1/me/passkeys", jsonReply(200, { passkeys: [] }));
    page.http.on("POST /v1/auth/web-handoff", jsonReply(200, { code: "one-time+code/1" }));
    expect((await screen.findByTestId("passkeys-empty")).textContent).toBe("No passkeys yet.");
    fireEvent.click(button("passkeys-add"));
    await waitFor(() => expect(toasts()).toContain("Finish adding the passkey in your browser"));
    expect(page.opened).toEqual([`${new URL("/auth/passkeys/new", API_BASE_URL).toString()}?handoff=one-time%2Bcode%2F1`]);
  });
});

describe("sessions", () => {
  const here = "01890a5d-ac96-774b-bcce-b3020000000a";
  const other = "01890a5d-ac96-774b-bcce-b3020000000b";
  const sessionDto = (id: string, current: boolean, platform = "linux") => ({
    id,
    device: { id: `d-${id}`, name: current ? "This laptop" : "Old phone", appVersion: "0.11.4", platform },
    web: false,
    createdAt: "2026-02-01T09:00:00.000Z",
    lastUsedAt: "2026-02-05T09:00:00.000Z",
    current,
  });

  it("marks this device, confirms ending one other session in the singular, and ends one by its button", async () => {
    const page = show(<SecurityPane />, sampleUser());
    page.http.on("GET /v1/me/passkeys", jsonReply(200, { passkeys: [] }));
    page.http.on("GET /v1/me/sessions", jsonReply(200, { sessions: [sessionDto(other, false, "android"), sessionDto(here, true)] }), jsonReply(200, { sessions: [sessionDto(here, true)] }));
    page.http.on(`DELETE /v1/me/sessions/${other}`, noContent);
    await screen.findByTestId(`session-${other}`);
    const rows = [...screen.getByTestId("sessions-section").querySelectorAll("li")].map((row) => row.getAttribute("data-testid"));
    expect(rows).toEqual([`session-${here}`, `session-${other}`]);
    expect(screen.getByTestId(`session-${here}`).querySelector('[data-testid="session-current"]')!.textContent).toBe("This device");
    expect(screen.queryByTestId(`session-revoke-${here}`)).toBeNull();

    fireEvent.click(button("sessions-revoke-others"));
    expect(screen.getByText("1 other session will be signed out. This device stays signed in.")).toBeTruthy();
    // The button and its confirmation are told apart.
    expect(screen.getAllByTestId("sessions-revoke-others")).toHaveLength(1);
    expect(screen.getByTestId("sessions-revoke-others-dialog").textContent).toContain("Sign out everywhere else?");
    fireEvent.click(button("sessions-revoke-others-cancel"));

    fireEvent.click(button(`session-revoke-${other}`));
    await waitFor(() => expect(toasts()).toContain("Signed out of that session"));
    await waitFor(() => expect(screen.queryByTestId(`session-${other}`)).toBeNull());
    expect(button("sessions-revoke-others").disabled).toBe(true);
  });

  it("signs out all others after the confirmation", async () => {
    const page = show(<SecurityPane />, sampleUser());
    page.http.on("GET /v1/me/passkeys", jsonReply(200, { passkeys: [] }));
    page.http.on(
      "GET /v1/me/sessions",
      jsonReply(200, { sessions: [sessionDto(here, true), sessionDto(other, false), { ...sessionDto("01890a5d-ac96-774b-bcce-b3020000000c", false), web: true }] }),
      jsonReply(200, { sessions: [sessionDto(here, true)] }),
    );
    page.http.on("POST /v1/me/sessions/revoke-others", noContent);
    await screen.findByTestId(`session-${other}`);
    fireEvent.click(button("sessions-revoke-others"));
    expect(screen.getByText("2 other sessions will be signed out. This device stays signed in.")).toBeTruthy();
    await act(async () => fireEvent.click(button("sessions-revoke-others-confirm")));
    await waitFor(() => expect(toasts()).toContain("Signed out of all other sessions"));
    await waitFor(() => expect(screen.queryByTestId(`session-${other}`)).toBeNull());
    expect(screen.queryByText("Sign out everywhere else?")).toBeNull();
    expect(page.http.count("POST /v1/me/sessions/revoke-others")).toBe(1);
  });
});
