import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { describe, expect, it, vi } from "vitest";
import { BridgeContext } from "../platform/bridge-context";
import type { PlatformBridge } from "../platform/platform-bridge";
import { EncryptionSetupScreen } from "./EncryptionSetupScreen";

const signOut = vi.hoisted(() => vi.fn(async () => {}));
vi.mock("../account/session-operations", () => ({ signOut }));

// The screen's frame only asks the host for the version it shows.
const bridge = { app: { info: async () => ({ version: "0.11.4" }) } } as unknown as PlatformBridge;

function mount() {
  render(
    <BridgeContext.Provider value={bridge}>
      <MemoryRouter initialEntries={["/encryption/setup"]}>
        <Routes>
          <Route path="/encryption/setup" element={<EncryptionSetupScreen />} />
          <Route path="/sign-in" element={<p>Sign-in screen</p>} />
        </Routes>
      </MemoryRouter>
    </BridgeContext.Provider>,
  );
}

describe("EncryptionSetupScreen", () => {
  // The button lies one Tab past the last field, where a Space meant for the form lands.
  it("asks before signing out, with the focus on Cancel, and signs out only on Sign out", async () => {
    mount();
    fireEvent.click(screen.getByTestId("enc-signout"));
    expect(signOut).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(screen.getByTestId("enc-signout-confirm-cancel"));
    fireEvent.click(screen.getByTestId("enc-signout-confirm-cancel"));
    expect(screen.queryByTestId("enc-signout-confirm")).toBeNull();
    expect(signOut).not.toHaveBeenCalled();

    fireEvent.click(screen.getByTestId("enc-signout"));
    await act(async () => fireEvent.click(screen.getByTestId("enc-signout-confirm-confirm")));
    expect(signOut).toHaveBeenCalledOnce();
    expect(await screen.findByText("Sign-in screen")).toBeTruthy();
  });
});
