import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, render, screen } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { describe, expect, it, vi } from "vitest";
import { authStore } from "../account/auth-store";
import { BridgeContext } from "../platform/bridge-context";
import type { PlatformBridge } from "../platform/platform-bridge";
import { eventually } from "../test/wait-bound";
import { AppRoutes } from "./AppRoutes";

// The session stays booting: the boot screen never moves on by itself.
vi.mock("../account/boot-session", () => ({ bootSession: async () => {} }));

const loaded = vi.hoisted(() => ({ signIn: false }));
vi.mock("../account/screens/SignInScreen", async (original) => {
  loaded.signIn = true;
  return original();
});

describe("the start of the page", () => {
  it("loads the sign-in screen's code while the boot screen shows", async () => {
    authStore.setState({ status: "booting", encryption: null, sessionEnded: false });
    const bridge = { app: { info: async () => ({ version: "0.11.4" }) } } as unknown as PlatformBridge;
    await act(async () => {
      render(
        <BridgeContext.Provider value={bridge}>
          <QueryClientProvider client={new QueryClient()}>
            <MemoryRouter initialEntries={["/boot"]}>
              <AppRoutes />
            </MemoryRouter>
          </QueryClientProvider>
        </BridgeContext.Provider>,
      );
    });
    expect(screen.getByTestId("boot-screen")).toBeTruthy();
    await eventually(() => expect(loaded.signIn).toBe(true));
    expect(screen.getByTestId("boot-screen")).toBeTruthy();
  });
});
