import { act, waitFor } from "@testing-library/react";
import type { Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { authStore, initialAuthState } from "../account/auth-store";
import { REFRESH_TOKEN_KEY } from "../account/desktop-token-store";
import { DEVICE_ID_KEY } from "../api/device-identity";
import { FIRST_SCREEN_FONTS } from "../design/first-screen-fonts";
import { installFakeHost } from "../test/fake-host";
import { bootstrap } from "./bootstrap";

function hostForStart() {
  return installFakeHost()
    .answer("plugin:deep-link|get_current", () => null)
    .answer("plugin:window|show", () => null)
    .answer("plugin:window|set_focus", () => null);
}

describe("bootstrap", () => {
  // Unmounted before the next test: a root left running renders on after this file's window is gone.
  const started: Root[] = [];
  const start = async () => {
    const reactRoot = await bootstrap();
    started.push(reactRoot);
    return reactRoot;
  };
  afterEach(() => {
    vi.restoreAllMocks();
    act(() => started.splice(0).forEach((reactRoot) => reactRoot.unmount()));
    document.body.replaceChildren();
  });

  it("stops before rendering when the page has no root element", async () => {
    const host = hostForStart();
    await expect(bootstrap()).rejects.toThrow("#root missing");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(host.commands()).not.toContain("plugin:window|show");
  });

  it("shows the window only once the first screen is in the document, and only once", async () => {
    const screensAtShow: number[] = [];
    const root = document.createElement("div");
    root.id = "root";
    document.body.append(root);
    const host = hostForStart().answer("plugin:window|show", () => {
      screensAtShow.push(root.querySelectorAll("main").length);
      return null;
    });

    // Not inside act: React commits on its own schedule, as in the window.
    await start();
    await waitFor(() => expect(host.commands()).toContain("plugin:window|set_focus"));
    expect(screensAtShow).toEqual([1]);
  });

  it("puts the boot screen into the first commit of a start without a route", async () => {
    window.history.replaceState(null, "", "/");
    hostForStart();
    const root = document.createElement("div");
    root.id = "root";
    document.body.append(root);
    const bootScreenAtFirstCommit: boolean[] = [];
    const observer = new MutationObserver(() => {
      if (bootScreenAtFirstCommit.length === 0 && root.firstElementChild)
        bootScreenAtFirstCommit.push(root.querySelector("[data-testid=boot-screen]") !== null);
    });
    observer.observe(root, { childList: true });

    await start();
    await waitFor(() => expect(bootScreenAtFirstCommit).toHaveLength(1));
    observer.disconnect();
    expect(bootScreenAtFirstCommit).toEqual([true]);
  });

  // The host answers in the order it is asked: reads asked after the show wait behind the window's
  // mapping and its first frame, which then shows the boot screen instead of the one it leads to.
  it("asks for the device id and the stored session before it asks to show the window", async () => {
    window.history.replaceState(null, "", "/");
    authStore.setState(initialAuthState());
    const host = hostForStart();
    const root = document.createElement("div");
    root.id = "root";
    document.body.append(root);

    await start();
    await waitFor(() => expect(host.commands()).toContain("plugin:window|show"));
    const show = host.commands().indexOf("plugin:window|show");
    const readsBeforeShow = host.calls.slice(0, show).filter((call) => call.command === "secure_store_get");
    expect(readsBeforeShow.map((call) => call.args.key).sort()).toEqual([DEVICE_ID_KEY, REFRESH_TOKEN_KEY].sort());
  });

  // The reads are answered while the first render runs; a window shown before their answers are
  // taken paints the boot screen first and the screen they lead to only in a later frame.
  it("takes the stored session's answer before it shows the window", async () => {
    window.history.replaceState(null, "", "/");
    authStore.setState(initialAuthState());
    const statusAtShow: string[] = [];
    const host = hostForStart()
      .answer("secure_store_get", () => null)
      .answer("secure_store_set", () => null)
      .answer("app_info", () => ({ version: "0.11.4", deviceName: "desk", platform: "linux" }))
      .answer("plugin:window|show", () => {
        statusAtShow.push(authStore.getState().status);
        return null;
      });
    const root = document.createElement("div");
    root.id = "root";
    document.body.append(root);

    await start();
    await waitFor(() => expect(host.commands()).toContain("plugin:window|set_focus"));
    expect(statusAtShow).toEqual(["signedOut"]);
  });

  it("starts loading the first screen's faces before anything is rendered", async () => {
    const root = document.createElement("div");
    root.id = "root";
    document.body.append(root);
    hostForStart();
    const asked: Array<{ font: string; rendered: boolean }> = [];
    vi.spyOn(document.fonts, "load").mockImplementation(async (font) => {
      asked.push({ font, rendered: root.childElementCount > 0 });
      return [];
    });

    await start();
    expect(asked).toEqual(FIRST_SCREEN_FONTS.map((font) => ({ font, rendered: false })));
  });

  it("renders the application and then shows and focuses the window", async () => {
    const host = hostForStart();
    const root = document.createElement("div");
    root.id = "root";
    document.body.append(root);

    await act(async () => void (await start()));
    await waitFor(() => expect(host.commands()).toContain("plugin:window|set_focus"));
    expect(host.commands().indexOf("plugin:window|show")).toBeLessThan(host.commands().indexOf("plugin:window|set_focus"));
    expect(root.childElementCount).toBeGreaterThan(0);
  });
});
