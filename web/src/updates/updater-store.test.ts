import { beforeEach, describe, expect, it } from "vitest";
import type { AvailableUpdate, UpdaterAdapter } from "../platform/platform-bridge";
import {
  dismissUpdate,
  INITIAL_UPDATER_STATE,
  installUpdate,
  noticeShown,
  runUpdateCheck,
  updaterStore,
  type UpdaterState,
} from "./updater-store";

type Install = AvailableUpdate["install"];

const offer = (version: string, install: Install = async () => undefined): AvailableUpdate => ({ version, notes: "", install });

/** An updater whose checks answer in turn from `answers`: an update, null, or a failure to throw. */
function updaterAnswering(...answers: Array<AvailableUpdate | null | { fail: unknown }>): UpdaterAdapter & { checks: number } {
  const updater = {
    checks: 0,
    async check() {
      const answer = answers[updater.checks++];
      if (answer === undefined) throw new Error("no more answers");
      if (answer && "fail" in answer) throw answer.fail;
      return answer;
    },
  };
  return updater;
}

const state = () => updaterStore.getState();

beforeEach(() => updaterStore.setState(INITIAL_UPDATER_STATE, true));

describe("runUpdateCheck", () => {
  it.each([
    { found: "1.2.0", status: "available" },
    { found: null, status: "up-to-date" },
  ])("a check that finds $found ends $status with the time it ended", async ({ found, status }) => {
    const before = Date.now();
    await runUpdateCheck(updaterAnswering(found ? offer(found) : null));
    expect(state().status).toBe(status);
    expect(state().update?.version ?? null).toBe(found);
    expect(state().checkedAt).toBeGreaterThanOrEqual(before);
    expect(state().error).toBeNull();
  });

  it.each([
    { manual: true, status: "error" },
    { manual: false, status: "idle" },
  ])("a failed check (manual $manual) ends $status, keeps the update found before and records the message", async ({ manual, status }) => {
    const updater = updaterAnswering(offer("1.2.0"), { fail: new Error("manifest unreachable") });
    await runUpdateCheck(updater, true);
    await runUpdateCheck(updater, manual);
    expect(state()).toMatchObject({ status, error: "manifest unreachable" });
    expect(state().update?.version).toBe("1.2.0");
    // A failed background check after an offer hides the notice until the next check.
    expect(noticeShown(state())).toBe(false);
  });

  it.each([
    { thrown: new Error("boom"), message: "boom" },
    { thrown: "Command plugin:updater|check not allowed by ACL", message: "Command plugin:updater|check not allowed by ACL" },
    { thrown: 42, message: "42" },
  ])("takes the text of a thrown $thrown", async ({ thrown, message }) => {
    await runUpdateCheck(updaterAnswering({ fail: thrown }), true);
    expect(state().error).toBe(message);
  });

  it("starts no check while one is running or an install is under way", async () => {
    let release: (update: AvailableUpdate | null) => void = () => undefined;
    let checks = 0;
    const slow: UpdaterAdapter = {
      check: () => {
        checks += 1;
        return new Promise((resolve) => (release = resolve));
      },
    };
    const first = runUpdateCheck(slow, true);
    await runUpdateCheck(slow, true);
    expect(checks).toBe(1);
    release(offer("1.2.0", () => new Promise(() => undefined)));
    await first;
    void installUpdate();
    expect(state().status).toBe("installing");
    await runUpdateCheck(slow, true);
    expect(checks).toBe(1);
  });
});

describe("dismissed versions", () => {
  it("hide the notice from background checks of the same version only; a manual check brings it back", async () => {
    const updater = updaterAnswering(offer("1.2.0"), offer("1.2.0"), offer("1.2.0"), offer("1.3.0"));
    await runUpdateCheck(updater);
    expect(noticeShown(state())).toBe(true);
    dismissUpdate();
    expect(state().dismissedVersion).toBe("1.2.0");
    expect(noticeShown(state())).toBe(false);

    await runUpdateCheck(updater);
    expect(state().status).toBe("available");
    expect(noticeShown(state())).toBe(false);

    await runUpdateCheck(updater, true);
    expect(state().dismissedVersion).toBeNull();
    expect(noticeShown(state())).toBe(true);

    dismissUpdate();
    await runUpdateCheck(updater);
    expect(state().update?.version).toBe("1.3.0");
    expect(noticeShown(state())).toBe(true);
  });

  it("is null when dismissing without an update", () => {
    updaterStore.setState({ dismissedVersion: "1.0.0" });
    dismissUpdate();
    expect(state().dismissedVersion).toBeNull();
  });
});

describe("noticeShown", () => {
  const held = offer("1.2.0");
  it.each<{ patch: Partial<UpdaterState>; shown: boolean }>([
    { patch: { status: "available", update: held }, shown: true },
    { patch: { status: "installing", update: held }, shown: true },
    { patch: { status: "installing", update: held, dismissedVersion: "1.2.0" }, shown: true },
    { patch: { status: "available", update: held, dismissedVersion: "1.2.0" }, shown: false },
    { patch: { status: "available", update: held, dismissedVersion: "1.1.0" }, shown: true },
    { patch: { status: "up-to-date", update: held }, shown: false },
    { patch: { status: "checking", update: held }, shown: false },
    { patch: { status: "available", update: null }, shown: false },
  ])("$patch.status with update $patch.update.version, dismissed $patch.dismissedVersion: $shown", ({ patch, shown }) => {
    expect(noticeShown({ ...INITIAL_UPDATER_STATE, ...patch })).toBe(shown);
  });
});

describe("installUpdate", () => {
  it("does nothing without an update", async () => {
    await installUpdate();
    expect(state()).toEqual(INITIAL_UPDATER_STATE);
  });

  it("stores every progress pair while installing", async () => {
    const seen: Array<UpdaterState["progress"]> = [];
    let finish: () => void = () => undefined;
    updaterStore.setState({
      status: "available",
      update: offer("1.2.0", (onProgress) => {
        onProgress(0, 5_000);
        onProgress(2_000, 5_000);
        return new Promise<void>((resolve) => (finish = resolve));
      }),
    });
    const unsubscribe = updaterStore.subscribe((s) => seen.push(s.progress));
    const installing = installUpdate();
    expect(seen[0]).toEqual({ downloaded: 0, total: null });
    expect(state()).toMatchObject({ status: "installing", progress: { downloaded: 2_000, total: 5_000 }, error: null });
    expect(seen).toEqual([{ downloaded: 0, total: null }, { downloaded: 0, total: 5_000 }, { downloaded: 2_000, total: 5_000 }]);
    finish();
    await installing;
    unsubscribe();
  });

  it("returns to the offer with the failure's message when the install fails", async () => {
    updaterStore.setState({
      status: "available",
      error: null,
      update: offer("1.2.0", async (onProgress) => {
        onProgress(10, null);
        throw new Error("The update's signature does not match the package");
      }),
    });
    await installUpdate();
    expect(state()).toMatchObject({
      status: "available",
      progress: null,
      error: "The update's signature does not match the package",
    });
    expect(noticeShown(state())).toBe(true);
  });
});
