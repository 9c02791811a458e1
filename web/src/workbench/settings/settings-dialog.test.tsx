import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { TooltipProvider } from "../../design/Tooltip";
import { DESKTOP_CAPABILITIES, type HostCapabilities } from "../../platform/host-capabilities";
import { BridgeContext } from "../../platform/bridge-context";
import { createDesktopBridge } from "../../platform/desktop-bridge";
import { authStore, initialAuthState } from "../../account/auth-store";
import { sampleUser } from "../../test/sample-user";
import { errorReply, jsonReply, tokenPair } from "../../test/scripted-http";
import { startScriptedPage } from "../../test/scripted-page";
import { SETTINGS_KEY } from "../../settings/app-settings";
import { AppearancePane } from "./AppearancePane";
import { RequestDefaultsSection } from "../../settings/RequestDefaultsSection";
import { SettingsDialog } from "./SettingsDialog";
import { settingsActions, settingsStore } from "../../settings/settings-store";
import { setThemePreference } from "../../settings/theme";
import { ThemeProvider } from "../../settings/ThemeProvider";

function withBridge(ui: ReactElement, capabilities: HostCapabilities = DESKTOP_CAPABILITIES) {
  return (
    <BridgeContext.Provider value={{ ...createDesktopBridge(), capabilities }}>
      <ThemeProvider>
        <TooltipProvider>{ui}</TooltipProvider>
      </ThemeProvider>
    </BridgeContext.Provider>
  );
}

const renderWithBridge = (ui: ReactElement, capabilities?: HostCapabilities) => render(withBridge(ui, capabilities));

const storedTimeout = () => settingsStore.getState().requests.timeoutMs;

describe("default time-out field", () => {
  beforeEach(() => settingsActions.reload());

  it("stores nothing while a number is half typed, and the whole number once the entry ends", () => {
    renderWithBridge(<RequestDefaultsSection />);
    const field = screen.getByTestId("settings-default-timeout") as HTMLInputElement;
    expect(field.value).toBe("30000");

    for (const typed of ["", "4", "45", "450", "4500", "45000"]) {
      fireEvent.change(field, { target: { value: typed } });
      expect(storedTimeout()).toBe(30000);
    }
    expect(field.value).toBe("45000");
    fireEvent.blur(field);
    expect(storedTimeout()).toBe(45000);
    expect(JSON.parse(localStorage.getItem(SETTINGS_KEY)!).requests.timeoutMs).toBe(45000);
  });

  it.each([
    { typed: "1500.6", finish: "Enter", stored: 1501 },
    { typed: "1500.4", finish: "blur", stored: 1500 },
    { typed: "600000", finish: "blur", stored: 600000 },
    { typed: "", finish: "blur", stored: 30000 },
    { typed: "0", finish: "Enter", stored: 30000 },
    { typed: "600001", finish: "blur", stored: 30000 },
  ])("typing $typed and ending with $finish stores $stored", ({ typed, finish, stored }) => {
    renderWithBridge(<RequestDefaultsSection />);
    const field = screen.getByTestId("settings-default-timeout") as HTMLInputElement;
    fireEvent.change(field, { target: { value: typed } });
    if (finish === "Enter") fireEvent.keyDown(field, { key: "Enter" });
    else fireEvent.blur(field);
    expect(storedTimeout()).toBe(stored);
    expect(field.value).toBe(String(stored));
  });

  it("keeps an entry that was still being typed when the pane closed", () => {
    const view = renderWithBridge(<RequestDefaultsSection />);
    fireEvent.change(screen.getByTestId("settings-default-timeout"), { target: { value: "12000" } });
    view.unmount();
    expect(storedTimeout()).toBe(12000);
  });
});

describe("request default switches", () => {
  beforeEach(() => settingsActions.reload());

  it("store verification and response keeping as they are switched", () => {
    renderWithBridge(<RequestDefaultsSection />);
    fireEvent.click(screen.getByTestId("settings-default-ssl"));
    fireEvent.click(screen.getByTestId("settings-history-responses"));
    expect(settingsStore.getState().requests).toEqual({ timeoutMs: 30000, verifySsl: false, saveResponses: false });
    expect(screen.getByTestId("settings-default-ssl").getAttribute("aria-checked")).toBe("false");
  });

  it("show verification on and locked when the host cannot turn it off", () => {
    act(() => settingsActions.setRequestDefaults({ verifySsl: false }));
    renderWithBridge(<RequestDefaultsSection />, { ...DESKTOP_CAPABILITIES, canDisableSsl: false });
    const ssl = screen.getByTestId("settings-default-ssl") as HTMLButtonElement;
    expect(ssl.getAttribute("aria-checked")).toBe("true");
    expect(ssl.disabled).toBe(true);
    expect(screen.getByText(/Always on in the web app: the browser decides\.$/)).toBeTruthy();
  });
});

describe("SettingsDialog", () => {
  it("keeps the chosen pane across closing and reopening", () => {
    const view = renderWithBridge(<SettingsDialog open onOpenChange={() => {}} />);
    expect(screen.getByTestId("settings-dialog")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Settings" })).toBeTruthy();
    const nav = [...screen.getByRole("navigation", { name: "Settings sections" }).querySelectorAll("button")];
    expect(nav.map((entry) => entry.textContent)).toEqual(["Account", "Appearance", "Requests", "Security", "Encryption", "About"]);
    expect(screen.getByTestId("settings-nav-account").getAttribute("aria-current")).toBe("page");

    fireEvent.click(screen.getByTestId("settings-nav-requests"));
    expect(screen.getByTestId("settings-requests")).toBeTruthy();
    expect(screen.getByTestId("settings-nav-requests").getAttribute("aria-current")).toBe("page");
    expect(screen.getByTestId("settings-nav-account").getAttribute("aria-current")).toBeNull();

    view.rerender(withBridge(<SettingsDialog open={false} onOpenChange={() => {}} />));
    expect(screen.queryByTestId("settings-dialog")).toBeNull();
    view.rerender(withBridge(<SettingsDialog open onOpenChange={() => {}} />));
    expect(screen.getByTestId("settings-requests")).toBeTruthy();
  });
});

describe("the Appearance pane", () => {
  it("names its theme buttons with a visible label", () => {
    renderWithBridge(<AppearancePane />);
    const group = screen.getByRole("radiogroup", { name: "Theme" });
    expect(document.getElementById(group.getAttribute("aria-labelledby")!)!.textContent).toBe("Theme");
  });

  it.each([
    { name: "takes the server's reply as the user", reply: jsonReply(200, sampleUser({ preferences: { theme: "light" } })), theme: "light" },
    { name: "ignores a failure", reply: errorReply(500, "INTERNAL"), theme: "dark" },
  ])("copies the chosen theme to the profile and $name", async ({ reply, theme }) => {
    const page = startScriptedPage();
    page.http.on("PATCH /v1/me", reply);
    authStore.setState({ ...initialAuthState(), status: "signedIn", user: sampleUser(), accessToken: tokenPair("t", Date.now()).accessToken });
    setThemePreference("dark");
    renderWithBridge(<AppearancePane />);
    fireEvent.click(screen.getByTestId("settings-theme-light"));
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
    await waitFor(() => expect(page.http.callsTo("PATCH /v1/me").map((call) => call.body)).toEqual([{ preferences: { theme: "light" } }]));
    await waitFor(() => expect(authStore.getState().user?.preferences.theme).toBe(theme));
    expect(localStorage.getItem("vn.theme")).toBe("light");
  });
});
