import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, render, screen, waitFor } from "@testing-library/react";
import { useEffect } from "react";
import { MemoryRouter, useLocation, useNavigationType } from "react-router-dom";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { authStore, type AuthState } from "../account/auth-store";
import { ToastProvider } from "../design/Toast";
import { BridgeContext } from "../platform/bridge-context";
import type { PlatformBridge } from "../platform/platform-bridge";
import { pendingLinkStore, setPendingLink } from "../workspace/pending-link-store";
import { AppRoutes } from "./AppRoutes";

// Keep the session booting for as long as a case needs: here the boot screen must not move on.
vi.mock("../account/boot-session", () => ({ bootSession: async () => {} }));

let seen: { path: string; type: string; from: unknown } | null = null;
function LocationProbe() {
  const location = useLocation();
  const type = useNavigationType();
  useEffect(() => {
    seen = { path: location.pathname, type, from: (location.state as { from?: unknown } | null)?.from };
  });
  return null;
}

// The screens only need the host to name the application's version.
const bridge = { app: { info: async () => ({ version: "0.11.4" }) } } as unknown as PlatformBridge;

// Screens load their code when first shown, and a move to one completes once that has loaded: the
// cases wait for the path they expect rather than read it at once.
async function open(path: string) {
  await act(async () => {
    render(
      <BridgeContext.Provider value={bridge}>
        <QueryClientProvider client={new QueryClient()}>
          <ToastProvider>
            <MemoryRouter initialEntries={[path]}>
              <AppRoutes />
              <LocationProbe />
            </MemoryRouter>
          </ToastProvider>
        </QueryClientProvider>
      </BridgeContext.Provider>,
    );
  });
}

const arrivesAt = (path: string) => waitFor(() => expect(seen?.path).toBe(path));

const session = (status: AuthState["status"], encryption: AuthState["encryption"] = null) => ({ status, encryption });

describe("AppRoutes guards", () => {
  beforeEach(() => authStore.setState({ status: "booting", encryption: null, sessionEnded: false }));

  it.each([
    { ...session("booting"), path: "/home", final: "/boot" },
    { ...session("booting"), path: "/w/abc", final: "/boot" },
    { ...session("booting"), path: "/encryption/setup", final: "/boot" },
    { ...session("booting"), path: "/sign-up", final: "/boot" },
    { ...session("signedOut"), path: "/w/abc", final: "/sign-in" },
    { ...session("signedOut"), path: "/home", final: "/sign-in" },
    { ...session("signedOut"), path: "/encryption/unlock", final: "/sign-in" },
    { ...session("signedOut"), path: "/sign-up", final: "/sign-up" },
    { ...session("signedOut"), path: "/forgot-password", final: "/forgot-password" },
    { ...session("signedIn", "locked"), path: "/home", final: "/encryption/unlock" },
    { ...session("signedIn", "locked"), path: "/encryption/setup", final: "/encryption/unlock" },
    { ...session("signedIn", "locked"), path: "/encryption/recover", final: "/encryption/recover" },
    { ...session("signedIn", "needsSetup"), path: "/w/abc", final: "/encryption/setup" },
    { ...session("signedIn", "needsSetup"), path: "/encryption/setup", final: "/encryption/setup" },
    { ...session("signedIn", "unlocked"), path: "/encryption/unlock", final: "/home" },
    { ...session("signedIn", "unlocked"), path: "/sign-in", final: "/home" },
    { ...session("signedIn", "unlocked"), path: "/mfa", final: "/home" },
    { ...session("signedIn", "unlocked"), path: "/home", final: "/home" },
    { ...session("signedIn", "unlocked"), path: "/onboarding/workspace", final: "/onboarding/workspace" },
    { ...session("signedIn", "unlocked"), path: "/w/abc", final: "/w/abc" },
    { ...session("signedIn"), path: "/home", final: "/home" },
    // A web link's item waits for sign-in; home leads there.
    { ...session("signedOut"), path: "/open/w1/i1", final: "/sign-in" },
    { ...session("signedIn", "unlocked"), path: "/open/w1/i1", final: "/home" },
    { ...session("booting"), path: "/settings", final: "/boot" },
    { ...session("booting"), path: "/Home", final: "/boot" },
    // The boot screen moves a signed-in user on from there.
    { ...session("signedIn", "unlocked"), path: "/settings", final: "/home" },
    { ...session("signedOut"), path: "/", final: "/sign-in" },
  ])("$status/$encryption at $path ends at $final", async ({ status, encryption, path, final }) => {
    authStore.setState({ status, encryption });
    await open(path);
    await arrivesAt(final);
    // Redirects replace the entry they leave.
    if (final !== path) expect(seen?.type).toBe("REPLACE");
  });

  it.each([
    { encryption: "needsSetup" as const, path: "/encryption/setup", testId: "encryption-setup" },
    { encryption: "locked" as const, path: "/encryption/unlock", testId: "encryption-unlock" },
    { encryption: "locked" as const, path: "/encryption/recover", testId: "encryption-recover" },
  ])("$path shows the page $testId", async ({ encryption, path, testId }) => {
    authStore.setState({ status: "signedIn", encryption });
    await open(path);
    expect((await screen.findByTestId(testId)).tagName).toBe("MAIN");
  });

  it.each([
    { path: "/open/w1/i1", link: { workspaceId: "w1", itemId: "i1" } },
    { path: "/open/a%2Fb/i%20d", link: { workspaceId: "a/b", itemId: "i d" } },
  ])("keeps the item of $path as the pending link", async ({ path, link }) => {
    setPendingLink(null);
    authStore.setState({ status: "signedIn", encryption: "unlocked" });
    await open(path);
    await arrivesAt("/home");
    expect(pendingLinkStore.getState().link).toEqual(link);
    expect(seen).toMatchObject({ path: "/home", type: "REPLACE" });
  });

  it("remembers where a signed-out screen was asked for while booting", async () => {
    await open("/sign-in");
    expect(seen).toEqual({ path: "/boot", type: "REPLACE", from: "/sign-in" });
    expect(screen.getByTestId("boot-screen")).toBeTruthy();
  });

  it("moves the user as the session changes", async () => {
    authStore.setState({ status: "signedOut" });
    await open("/home");
    await arrivesAt("/sign-in");

    await act(async () => authStore.setState({ status: "signedIn", encryption: "locked" }));
    await arrivesAt("/encryption/unlock");

    await act(async () => authStore.setState({ encryption: "unlocked" }));
    await arrivesAt("/home");

    await act(async () => authStore.setState({ status: "signedOut", encryption: null }));
    await arrivesAt("/sign-in");
  });
});
