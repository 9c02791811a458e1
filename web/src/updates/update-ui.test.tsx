import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TooltipProvider } from "../design/Tooltip";
import { BridgeContext } from "../platform/bridge-context";
import { createDesktopBridge } from "../platform/desktop-bridge";
import type { PlatformBridge } from "../platform/platform-bridge";
import { FakeHost, installFakeHost } from "../test/fake-host";
import { AboutSection } from "./AboutSection";
import { registerRestartWait } from "./restart-waits";
import { UpdateNotice } from "./UpdateNotice";
import { CHECK_INTERVAL_MS, FIRST_CHECK_DELAY_MS, UpdateScheduler } from "./UpdateScheduler";
import { INITIAL_UPDATER_STATE, runUpdateCheck, updaterStore } from "./updater-store";

interface HostOptions {
  updatesEnabled?: boolean;
  found?: unknown;
  /** Messages played into the download channel before download_and_install answers (or fails with `installError`). */
  download?: unknown[];
  installError?: string;
}

/** The real desktop bridge over a fake host whose updater answers as told. */
function host({ updatesEnabled = true, found = { version: "1.2.0", notes: "" }, download = [], installError }: HostOptions = {}): FakeHost {
  const fake = installFakeHost(new FakeHost())
    .answer("app_info", () => ({ version: "0.11.4", platform: "linux", deviceName: "d", updatesEnabled }))
    .answer("plugin:updater|check", () => found)
    .answer("plugin:opener|open_url", () => null)
    .answer("plugin:process|restart", () => null);
  fake.answer("plugin:updater|download_and_install", (args) => {
    for (const message of download) fake.emit(String(args.onEvent), message);
    if (installError) throw installError;
    return null;
  });
  return fake;
}

function renderWith(ui: ReactElement, bridge: PlatformBridge = createDesktopBridge()) {
  return render(
    <BridgeContext.Provider value={bridge}>
      <TooltipProvider>{ui}</TooltipProvider>
    </BridgeContext.Provider>,
  );
}

const text = (testId: string) => screen.getByTestId(testId).textContent;

/** Renders the notice, lets a check find the host's update and presses "Restart to update". */
async function pressInstallOnNotice(): Promise<void> {
  renderWith(<UpdateNotice />);
  await act(() => runUpdateCheck(createDesktopBridge().updater));
  fireEvent.click(screen.getByTestId("update-install"));
}

beforeEach(() => updaterStore.setState(INITIAL_UPDATER_STATE, true));

describe("UpdateNotice", () => {
  it("offers a found update and hides it on Later", async () => {
    host();
    renderWith(<UpdateNotice />);
    expect(screen.queryByTestId("update-notice")).toBeNull();
    await act(() => runUpdateCheck(createDesktopBridge().updater));
    const notice = screen.getByTestId("update-notice");
    expect(notice.getAttribute("role")).toBe("status");
    expect(notice.textContent).toContain("Velorn 1.2.0 is available");
    expect(notice.textContent).toContain("Restart to update. Your unsaved tabs come back after the restart.");
    fireEvent.click(screen.getByTestId("update-later"));
    expect(screen.queryByTestId("update-notice")).toBeNull();
  });

  it("shows the download's progress without buttons, then restarts", async () => {
    let finishDownload: () => void = () => undefined;
    const fake = host();
    fake.answer("plugin:updater|download_and_install", (args) => {
      fake.emit(String(args.onEvent), { event: "Started", data: { contentLength: 12_582_912 } });
      fake.emit(String(args.onEvent), { event: "Progress", data: { chunkLength: 1_572_864 } });
      return new Promise<null>((resolve) => (finishDownload = () => resolve(null)));
    });
    await pressInstallOnNotice();
    await waitFor(() =>
      expect(text("update-progress")).toBe("Downloading 1.5 MB of 12.0 MB The app restarts when it’s done."),
    );
    expect(screen.queryByTestId("update-install")).toBeNull();
    expect(screen.queryByTestId("update-later")).toBeNull();
    await act(async () => finishDownload());
    await waitFor(() => expect(fake.commands()).toContain("plugin:process|restart"));
  });

  it("returns to the offer with the failure after a failed install", async () => {
    const fake = host({
      download: [{ event: "Started", data: {} }, { event: "Progress", data: { chunkLength: 100 } }],
      installError: "The update's signature was made with another key",
    });
    await pressInstallOnNotice();
    await waitFor(() =>
      expect(text("update-error")).toBe("The update failed: The update's signature was made with another key"),
    );
    expect(screen.getByTestId("update-install")).toBeTruthy();
    expect(fake.commands()).not.toContain("plugin:process|restart");
  });

});

describe("installing with unsaved edits still being written", () => {
    let finishWrite: () => void = () => undefined;
    beforeEach(() => registerRestartWait("test edits", () => new Promise<void>((resolve) => (finishWrite = resolve))));
    afterEach(() => registerRestartWait("test edits", () => Promise.resolve()));

    it.each([
      ["the notice", pressInstallOnNotice],
      [
        "the About pane",
        async () => {
          renderWith(<AboutSection />);
          await act(() => runUpdateCheck(createDesktopBridge().updater));
          fireEvent.click(screen.getByTestId("settings-install-update"));
        },
      ],
    ])("asks nothing from %s, as the edits come back, and restarts only once they are written", async (_from, press) => {
      const fake = host();
      await press();
      await waitFor(() => expect(fake.commands()).toContain("plugin:updater|download_and_install"));
      expect(screen.queryByRole("alertdialog")).toBeNull();
      expect(screen.queryByRole("dialog")).toBeNull();
      // The download is done; the restart waits for the write.
      await act(async () => undefined);
      expect(fake.commands()).not.toContain("plugin:process|restart");
      await act(async () => finishWrite());
      await waitFor(() => expect(fake.commands()).toContain("plugin:process|restart"));
    });
});

describe("AboutSection", () => {
  it("shows the running version, checks on demand and offers the update found", async () => {
    host();
    renderWith(<AboutSection />);
    await waitFor(() => expect(text("settings-about-version")).toBe("0.11.4"));
    expect(text("settings-update-status")).toBe("Updates are checked when the app starts and every 6 hours.");
    expect(screen.queryByTestId("settings-install-update")).toBeNull();
    fireEvent.click(screen.getByTestId("settings-check-updates"));
    await waitFor(() => expect(text("settings-update-status")).toBe("Version 1.2.0 is available."));
    expect(text("settings-install-update")).toBe("Restart to update to 1.2.0");
  });

  it("says the build is current after a manual check when updates are not enabled", async () => {
    const fake = host({ updatesEnabled: false });
    renderWith(<AboutSection />);
    fireEvent.click(screen.getByTestId("settings-check-updates"));
    await waitFor(() => expect(text("settings-update-status")).toBe("You’re on the latest version."));
    expect(fake.commands()).not.toContain("plugin:updater|check");
  });

  it("reports a failed manual check, and runs one check for two quick presses", async () => {
    const fake = host().answer("plugin:updater|check", () => {
      throw "Couldn't read the update manifest: HTTP 500";
    });
    renderWith(<AboutSection />);
    const button = screen.getByTestId("settings-check-updates");
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() =>
      expect(text("settings-update-status")).toBe("Couldn’t check for updates: Couldn't read the update manifest: HTTP 500"),
    );
    expect(fake.commands().filter((c) => c === "plugin:updater|check")).toHaveLength(1);
  });

  it("is busy while checking and disabled while installing", async () => {
    host();
    renderWith(<AboutSection />);
    const button = screen.getByTestId("settings-check-updates") as HTMLButtonElement;
    act(() => updaterStore.setState({ status: "checking" }));
    expect(button.getAttribute("aria-busy")).toBe("true");
    act(() => updaterStore.setState({ status: "installing" }));
    expect(button.disabled).toBe(true);
    expect(button.getAttribute("aria-busy")).toBeNull();
    expect(text("settings-update-status")).toBe("Installing the update…");
  });

  it("keeps the version at … when the host can't say, and says when the build has no updater", async () => {
    const fake = host();
    fake.answer("app_info", () => {
      throw "app_info failed";
    });
    const bridge = { ...createDesktopBridge(), updater: undefined } as unknown as PlatformBridge;
    renderWith(<AboutSection />, bridge);
    await waitFor(() => expect(fake.commands()).toContain("app_info"));
    expect(text("settings-about-version")).toBe("…");
    expect(screen.getByTestId("settings-about").textContent).toContain("This build doesn’t update itself.");
    expect(screen.queryByTestId("settings-check-updates")).toBeNull();
    expect(screen.queryByTestId("settings-update-status")).toBeNull();
  });

  it.each([
    { testId: "settings-privacy", label: "Privacy Policy", url: "https://velorn.app/legal/privacy" },
    { testId: "settings-terms", label: "Terms of Service", url: "https://velorn.app/legal/terms" },
    { testId: "settings-user-agreement", label: "User Agreement", url: "https://velorn.app/legal/user-agreement" },
  ])("opens $label in the system browser", async ({ testId, label, url }) => {
    const fake = host();
    renderWith(<AboutSection />);
    expect(text(testId)).toBe(label);
    fireEvent.click(screen.getByTestId(testId));
    await waitFor(() => expect(fake.calls).toContainEqual({ command: "plugin:opener|open_url", args: { url } }));
  });

  it("separates the legal links with middle dots", () => {
    host();
    renderWith(<AboutSection />);
    expect(screen.getByTestId("settings-privacy").parentElement!.parentElement!.textContent).toBe(
      "Privacy Policy · Terms of Service · User Agreement",
    );
  });
});

describe("UpdateScheduler", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("checks 10 s after mounting, then every 6 hours, and stops when unmounted", async () => {
    const check = vi.fn(async () => null);
    const bridge = { ...createDesktopBridge(), updater: { check } };
    const { unmount } = renderWith(<UpdateScheduler />, bridge);
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS - 1));
    expect(check).toHaveBeenCalledTimes(0);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(check).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS));
    expect(check).toHaveBeenCalledTimes(2);
    unmount();
    await act(() => vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS * 2));
    expect(check).toHaveBeenCalledTimes(2);
  });

  it("leaves a background failure silent", async () => {
    const check = vi.fn(async () => {
      throw new Error("offline");
    });
    renderWith(<UpdateScheduler />, { ...createDesktopBridge(), updater: { check } });
    await act(() => vi.advanceTimersByTimeAsync(FIRST_CHECK_DELAY_MS));
    expect(check).toHaveBeenCalledTimes(1);
    expect(updaterStore.getState()).toMatchObject({ status: "idle", error: "offline" });
  });
});
