// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { consoleStore } from "../console/console-store";
import { itemDto, newId } from "../test/local-store-fixtures";
import { createDesktopBridge } from "./desktop-bridge";
import { localStoreFallbackStore, openLocalStore, persistenceFor, resetLocalStoreHandle, type LocalStore } from "./local-store";
import { createMemoryLocalStore } from "./memory-local-store";
import type { PlatformBridge } from "./platform-bridge";

afterEach(() => resetLocalStoreHandle());

function bridgeOpening(open: (userId: string) => Promise<LocalStore>): PlatformBridge {
  return { ...createDesktopBridge(), localStore: { open: vi.fn(open) } };
}

const opens = (bridge: PlatformBridge) => vi.mocked(bridge.localStore.open).mock.calls.map(([userId]) => userId);
const lastConsoleEntry = () => consoleStore.getState().items.at(-1);

describe("openLocalStore", () => {
  it("keeps one handle for the current user and bridge, and replaces it for another", async () => {
    const bridge = bridgeOpening(async () => createMemoryLocalStore());
    const [alice, bob] = [newId(), newId()];
    const first = openLocalStore(alice, bridge);
    expect(openLocalStore(alice, bridge)).toBe(first);
    const forBob = openLocalStore(bob, bridge);
    expect(forBob).not.toBe(first);
    const otherBridge = bridgeOpening(async () => createMemoryLocalStore());
    openLocalStore(bob, otherBridge);
    expect([opens(bridge), opens(otherBridge)]).toEqual([[alice, bob], [bob]]);

    resetLocalStoreHandle();
    openLocalStore(bob, otherBridge);
    expect(opens(otherBridge)).toEqual([bob, bob]);
  });

  it("falls back to a store in memory when opening fails, and says so in the console and the shell", async () => {
    const bridge = bridgeOpening(() => Promise.reject("unable to open database file"));
    const store = await openLocalStore(newId(), bridge);

    expect(lastConsoleEntry()).toMatchObject({
      kind: "error",
      source: "Local data",
      text: "Local database unavailable (unable to open database file); offline data is off for this session.",
    });
    expect(localStoreFallbackStore.getState().reason).toBe("unable to open database file");

    await store.kv.set("me", "kept in memory");
    expect(await store.kv.get("me")).toBe("kept in memory");

    resetLocalStoreHandle();
    expect(localStoreFallbackStore.getState().reason).toBeNull();
  });

  it("takes an error's message as the reason", async () => {
    const bridge = bridgeOpening(() => Promise.reject(new Error("Platform secure storage failure: Secret Service: object locked")));
    await openLocalStore(newId(), bridge);
    expect(localStoreFallbackStore.getState().reason).toBe("Platform secure storage failure: Secret Service: object locked");
  });

  it("ignores the failure of a handle that another user's handle replaced meanwhile", async () => {
    let fail: (reason: string) => void = () => {};
    const bridge = bridgeOpening((userId) =>
      userId === "first" ? new Promise<LocalStore>((_, reject) => (fail = reject)) : Promise.resolve(createMemoryLocalStore()),
    );
    const entriesBefore = consoleStore.getState().items.length;
    const stale = openLocalStore("first", bridge);
    await openLocalStore("second", bridge);
    fail("unable to open database file");
    await stale;
    expect(localStoreFallbackStore.getState().reason).toBeNull();
    expect(consoleStore.getState().items).toHaveLength(entriesBefore);
  });
});

describe("persistenceFor", () => {
  it("asks for the user's store at once and forwards every operation to its persistence", async () => {
    const store = createMemoryLocalStore();
    let release: () => void = () => {};
    const bridge = bridgeOpening(() => new Promise((resolve) => (release = () => resolve(store))));
    const userId = newId();
    const ws = newId();

    const persistence = persistenceFor(userId, bridge);
    expect(opens(bridge)).toEqual([userId]);
    const item = itemDto(ws);
    const saved = persistence.saveItems(ws, [item]);
    release();
    await saved;
    await persistence.setLastSeq(ws, 3);
    const record = await persistence.outbox.add(ws, { ops: [], createdAt: "2026-03-01T10:00:00.000Z" });
    await persistence.outbox.markFailed(record.id, "NETWORK_ERROR");

    expect(await store.persistence.loadItems(ws)).toEqual([item]);
    expect(await persistence.getLastSeq(ws)).toBe(3);
    expect(await persistence.outbox.peek(ws)).toEqual([{ ...record, attempts: 1, lastError: "NETWORK_ERROR" }]);
    await persistence.outbox.remove(record.id);
    expect(await store.persistence.outbox.peek(ws)).toEqual([]);
    expect(await persistence.loadItems(ws)).toEqual([item]);
  });
});
