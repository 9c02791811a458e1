import { act, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { authMessages } from "../account/auth-messages";
import { authStore } from "../account/auth-store";
import { keyOpsInThread } from "@velorn/shared";
import { initServices } from "./init-services";
import { createQueryClient } from "../api/query-client";
import { NEW_URL_EVENT } from "../platform/deep-links";
import { createDesktopBridge } from "../platform/desktop-bridge";
import { FakeHost, installFakeHost } from "../test/fake-host";
import { PENDING_LINK_KEY, pendingLinkStore } from "../workspace/pending-link-store";
import { App } from "./App";

function hostAnswering(startupLinks: string[] | null): FakeHost {
  return installFakeHost()
    .answer("plugin:deep-link|get_current", () => startupLinks)
    .answer("plugin:window|show", () => null)
    .answer("plugin:window|set_focus", () => null);
}

function renderApp() {
  const bridge = createDesktopBridge();
  initServices({ bridge, baseUrl: API_BASE_URL, keyOps: keyOpsInThread });
  return render(<App bridge={bridge} queryClient={createQueryClient()} />);
}

const route = () => window.location.hash;

// The page's start-up links are handed out once, so the first case here is the start of the page.
describe("App", () => {
  beforeEach(() => {
    window.history.replaceState(null, "", "/");
    authStore.setState({ status: "booting", encryption: null, sessionEnded: false });
    pendingLinkStore.setState({ link: null });
  });

  it("keeps a shared item link that started the program pending while signed out", async () => {
    const host = hostAnswering(["velorn://open/ws%201/item-1"]);
    renderApp();
    await waitFor(() => expect(pendingLinkStore.getState().link).toEqual({ workspaceId: "ws 1", itemId: "item-1" }));
    expect(JSON.parse(sessionStorage.getItem(PENDING_LINK_KEY)!)).toEqual({ workspaceId: "ws 1", itemId: "item-1" });
    await waitFor(() => expect(route()).toBe("#/sign-in"));
    expect(host.commands()).toContain("plugin:window|show");
  });

  it("routes a later shared item link the same way, and drops a link that is none", async () => {
    const host = hostAnswering(null);
    renderApp();
    await waitFor(() => expect(route()).toBe("#/sign-in"));
    await waitFor(() => expect(host.listenerCount(NEW_URL_EVENT)).toBe(1));

    act(() => host.emit(NEW_URL_EVENT, ["velorn://open/ws-only"]));
    await act(async () => {});
    expect(pendingLinkStore.getState().link).toBeNull();
    expect(host.commands()).not.toContain("plugin:window|show");

    act(() => host.emit(NEW_URL_EVENT, ["velorn://open/w2/i2/"]));
    await waitFor(() => expect(pendingLinkStore.getState().link).toEqual({ workspaceId: "w2", itemId: "i2" }));
    expect(host.commands()).toContain("plugin:window|set_focus");
  });

  it("stops listening for links when it goes away, even before the host answered", async () => {
    const host = hostAnswering(null);
    const view = renderApp();
    view.unmount();
    await act(async () => {});
    expect(host.listenerCount(NEW_URL_EVENT)).toBe(0);
  });

  it("returns to sign-in when the session ended and says why there", async () => {
    hostAnswering(null);
    authStore.setState({ status: "signedIn", encryption: "unlocked" });
    window.history.replaceState(null, "", "/#/home");
    renderApp();
    expect(route()).toBe("#/home");

    act(() => authStore.setState({ status: "signedOut", encryption: null, sessionEnded: true }));
    await waitFor(() => expect(route()).toBe("#/sign-in"));
    expect((await screen.findByTestId("signin-session-ended")).textContent).toBe(authMessages.sessionEnded);
    expect(screen.queryByTestId("toast")).toBeNull();
    // Leaving for sign-up and coming back still says it.
    act(() => screen.getByTestId("signin-signup-link").click());
    await waitFor(() => expect(route()).toBe("#/sign-up"));
    const back = await screen.findByTestId("signup-signin-link");
    act(() => back.click());
    expect((await screen.findByTestId("signin-session-ended")).textContent).toBe(authMessages.sessionEnded);
    // A password reset is reachable while the notice stands: the session's end leads to sign-in once.
    act(() => screen.getByTestId("signin-forgot-link").click());
    expect(await screen.findByTestId("forgot-email")).toBeTruthy();
    expect(route()).toBe("#/forgot-password");
    // The home screen's code, asked for by the first render, finishes loading before the page goes.
    await import("../workbench/HomeRoute");
  });
});
