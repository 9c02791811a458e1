import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { describe, expect, it } from "vitest";
import { authStore } from "../account/auth-store";
import { ToastProvider } from "../design/Toast";
import { BridgeContext } from "../platform/bridge-context";
import type { PlatformBridge } from "../platform/platform-bridge";
import { AppRoutes } from "./AppRoutes";

describe("the start of the page", () => {
  // A start without a stored session moves from the boot screen to sign-in in the commit after the
  // secure store answers: a screen that suspended there would leave the window's first frame to the
  // loading screen.
  it("renders sign-in in the pass that routes to it, without loading its code first", () => {
    authStore.setState({ status: "signedOut", encryption: null, sessionEnded: false });
    const bridge = { app: { info: async () => ({ version: "0.11.4" }) } } as unknown as PlatformBridge;
    act(() => {
      render(
        <BridgeContext.Provider value={bridge}>
          <QueryClientProvider client={new QueryClient()}>
            <ToastProvider>
              <MemoryRouter initialEntries={["/sign-in"]}>
                <AppRoutes />
              </MemoryRouter>
            </ToastProvider>
          </QueryClientProvider>
        </BridgeContext.Provider>,
      );
    });
    expect(screen.queryByTestId("screen-loading")).toBeNull();
    expect(screen.getByTestId("signin-email")).toBeTruthy();
  });
});
