import { act, render, screen, waitFor } from "@testing-library/react";
import { bytesToBase64, keyOpsInThread } from "@velorn/shared";
import { afterEach, describe, expect, it } from "vitest";
import { authStore } from "../account/auth-store";
import { initServices } from "./init-services";
import { createQueryClient } from "../api/query-client";
import { createDesktopBridge } from "../platform/desktop-bridge";
import { openLocalStore, resetLocalStoreHandle } from "../platform/local-store";
import { installFakeHost } from "../test/fake-host";
import { App } from "./App";

const BANNER = "local-store-fallback-banner";

afterEach(() => resetLocalStoreHandle());

function renderAppWithoutDatabase() {
  installFakeHost()
    .answer("plugin:deep-link|get_current", () => null)
    .answer("plugin:window|show", () => null)
    .answer("plugin:window|set_focus", () => null)
    // The user's key is there; only the database is not.
    .answer("secure_store_get", () => bytesToBase64(new Uint8Array(32).fill(1)))
    .answer("plugin:sql|load", () => {
      throw "unable to open database file: /home/me/.config/velorn/velorn.db";
    });
  const bridge = createDesktopBridge();
  initServices({ bridge, baseUrl: API_BASE_URL, keyOps: keyOpsInThread });
  render(<App bridge={bridge} queryClient={createQueryClient()} />);
  return bridge;
}

describe("the local store fallback warning", () => {
  it("stays above every screen while the session keeps its data in memory only", async () => {
    authStore.setState({ status: "signedOut", encryption: null, sessionEnded: false });
    window.history.replaceState(null, "", "/#/sign-in");
    const bridge = renderAppWithoutDatabase();
    expect(screen.queryByTestId(BANNER)).toBeNull();

    await act(async () => {
      await openLocalStore("user-1", bridge);
    });
    const banner = screen.getByTestId(BANNER);
    expect(banner.getAttribute("role")).toBe("status");
    expect(banner.textContent).toContain("Offline data is off for this session");
    expect(banner.textContent).toContain("(unable to open database file: /home/me/.config/velorn/velorn.db)");
    expect(banner.textContent).toContain("lost when Velorn closes");

    act(() => {
      window.location.hash = "#/sign-up";
    });
    await waitFor(() => expect(screen.getByRole("heading", { name: "Create your account" })).toBeTruthy());
    expect(screen.getByTestId(BANNER)).toBeTruthy();

    act(() => resetLocalStoreHandle());
    expect(screen.queryByTestId(BANNER)).toBeNull();
  });
});
