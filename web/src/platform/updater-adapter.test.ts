import { describe, expect, it } from "vitest";
import { FakeHost, installFakeHost } from "../test/fake-host";
import { eventually } from "../test/wait-bound";
import { createUpdaterAdapter } from "./updater-adapter";

function hostWithUpdates(enabled: boolean, found: unknown): FakeHost {
  return installFakeHost()
    .answer("app_info", () => ({ version: "0.11.4", platform: "linux", deviceName: "d", updatesEnabled: enabled }))
    .answer("plugin:updater|check", () => found);
}

/** Answers download_and_install by playing the given progress messages into the page's channel. */
function downloadPlaying(host: FakeHost, messages: unknown[]): FakeHost {
  return host
    .answer("plugin:updater|download_and_install", (args) => {
      for (const message of messages) host.emit(String(args.onEvent), message);
      return null;
    })
    .answer("plugin:process|restart", () => null);
}

describe("updater adapter", () => {
  it("answers null without asking the updater when updates are not enabled", async () => {
    const host = hostWithUpdates(false, { version: "9.9.9" });
    await expect(createUpdaterAdapter().check()).resolves.toBeNull();
    expect(host.commands()).toEqual(["app_info"]);
  });

  it("answers null when the updater finds nothing", async () => {
    const host = hostWithUpdates(true, null);
    await expect(createUpdaterAdapter().check()).resolves.toBeNull();
    expect(host.commands()).toEqual(["app_info", "plugin:updater|check"]);
  });

  it.each([
    { found: { version: "1.2.0", notes: "Faster sync" }, notes: "Faster sync" },
    { found: { version: "1.2.0", body: "From the body" }, notes: "From the body" },
    { found: { version: "1.2.0" }, notes: "" },
  ])("offers the found version with notes $notes", async ({ found, notes }) => {
    hostWithUpdates(true, found);
    const update = await createUpdaterAdapter().check();
    expect(update).toMatchObject({ version: "1.2.0", notes });
  });

  it("reports progress as bytes so far and a total, then restarts", async () => {
    const host = downloadPlaying(hostWithUpdates(true, { rid: 7, version: "1.2.0" }), [
      { event: "Started", data: { contentLength: 1000 } },
      { event: "Progress", data: { chunkLength: 400 } },
      { event: "Progress", data: { chunkLength: 600 } },
      { event: "Finished" },
    ]);
    const update = await createUpdaterAdapter().check();
    const progress: Array<[number, number | null]> = [];
    await update!.install((downloaded, total) => progress.push([downloaded, total]));

    expect(progress).toEqual([
      [0, 1000],
      [400, 1000],
      [1000, 1000],
      [1000, 1000],
    ]);
    expect(host.commands().slice(2)).toEqual(["plugin:updater|download_and_install", "plugin:process|restart"]);
    const install = host.calls.find((call) => call.command === "plugin:updater|download_and_install")!;
    expect(install.args.rid).toBe(7);
    // The channel is closed once the download has ended.
    expect(host.listenerCount(String(install.args.onEvent))).toBe(0);
  });

  it("restarts only once the wait it is given has settled, after the download", async () => {
    const host = downloadPlaying(hostWithUpdates(true, { version: "1.2.0" }), [{ event: "Finished" }]);
    const update = await createUpdaterAdapter().check();
    let settle: () => void = () => undefined;
    const asked: string[] = [];
    const installing = update!.install(
      () => undefined,
      () => {
        asked.push(...host.commands().slice(2));
        return new Promise<void>((resolve) => (settle = resolve));
      },
    );
    await eventually(() => expect(asked).toEqual(["plugin:updater|download_and_install"]));
    expect(host.commands()).not.toContain("plugin:process|restart");
    settle();
    await installing;
    expect(host.commands().slice(2)).toEqual(["plugin:updater|download_and_install", "plugin:process|restart"]);
  });

  it("reports an unknown total as null while the bytes still add up", async () => {
    downloadPlaying(hostWithUpdates(true, { version: "1.2.0" }), [
      { event: "Started", data: {} },
      { event: "Progress", data: { chunkLength: 10 } },
      { event: "Progress", data: { chunkLength: 5 } },
    ]);
    const update = await createUpdaterAdapter().check();
    const progress: Array<[number, number | null]> = [];
    await update!.install((downloaded, total) => progress.push([downloaded, total]));
    expect(progress).toEqual([
      [0, null],
      [10, null],
      [15, null],
    ]);
  });

  it("rejects install with the failure's text and does not restart", async () => {
    const host = hostWithUpdates(true, { version: "1.2.0" }).answer("plugin:updater|download_and_install", () => {
      throw "signature verification failed";
    });
    const update = await createUpdaterAdapter().check();
    await expect(update!.install(() => {})).rejects.toBe("signature verification failed");
    expect(host.commands()).not.toContain("plugin:process|restart");
  });

  it("rejects the check when the updater check fails", async () => {
    installFakeHost()
      .answer("app_info", () => ({ updatesEnabled: true }))
      .answer("plugin:updater|check", () => {
        throw "network unreachable";
      });
    await expect(createUpdaterAdapter().check()).rejects.toBe("network unreachable");
  });
});
