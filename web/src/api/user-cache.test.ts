import { describe, expect, it } from "vitest";
import { createMemoryLocalStore } from "../platform/memory-local-store";
import type { LocalStore } from "../platform/local-store";
import { sampleUser } from "../test/sample-user";
import { createUserCache, LAST_USER_KEY } from "./user-cache";

const user = sampleUser({ encryptionSetUp: true });

/** One store per user, as the session's handle gives. */
function storesPerUser() {
  const stores = new Map<string, LocalStore>();
  const open = async (userId: string) => {
    if (!stores.has(userId)) stores.set(userId, createMemoryLocalStore());
    return stores.get(userId)!;
  };
  return { open, stores };
}

describe("the user cache", () => {
  it("remembers the last user: the id in local storage, the record in that user's own store", async () => {
    const { open, stores } = storesPerUser();
    const cache = createUserCache(open);
    await cache.rememberUser(user);
    expect(localStorage.getItem(LAST_USER_KEY)).toBe(user.id);
    expect(JSON.parse((await stores.get(user.id)!.kv.get("me"))!)).toEqual(user);
    expect(await cache.lastUser()).toEqual(user);

    cache.forgetLastUser();
    expect(await cache.lastUser()).toBeNull();
  });

  it.each([
    ["no last user", () => {}],
    ["a last user without a cached record", () => localStorage.setItem(LAST_USER_KEY, "01890a5d-ac96-774b-bcce-b302099a8059")],
  ])("has no last user with %s", async (_case, arrange) => {
    arrange();
    expect(await createUserCache(storesPerUser().open).lastUser()).toBeNull();
  });

  it.each([
    ["text that is not JSON", "{not json"],
    ["JSON of another shape", JSON.stringify({ publicKey: 1 })],
  ])("reads %s as absent", async (_case, stored) => {
    const { open } = storesPerUser();
    await (await open(user.id)).kv.set("keys.me", stored);
    await (await open(user.id)).kv.set("workspaceKeys.ws-1", stored);
    const cache = createUserCache(open);
    expect(await cache.myKeys(user.id)).toBeNull();
    expect(await cache.workspaceKeys(user.id, "ws-1")).toBeNull();
  });

  it("keeps each workspace's sealed keys under its own key, and each user's records apart", async () => {
    const { open } = storesPerUser();
    const cache = createUserCache(open);
    const reply = { keys: [{ keyVersion: 1, sealedKey: "c2VhbGVk" }] };
    await cache.saveWorkspaceKeys(user.id, "ws-1", reply);
    expect(await cache.workspaceKeys(user.id, "ws-1")).toEqual(reply);
    expect(await cache.workspaceKeys(user.id, "ws-2")).toBeNull();
    expect(await cache.workspaceKeys("01890a5d-ac96-774b-bcce-b302099a8059", "ws-1")).toBeNull();
  });

  it("never fails its caller when the store cannot be opened", async () => {
    const cache = createUserCache(async () => {
      throw new Error("Local database unavailable");
    });
    await expect(cache.rememberUser(user)).resolves.toBeUndefined();
    await expect(cache.saveWorkspaces(user.id, [])).resolves.toBeUndefined();
    expect(await cache.workspaces(user.id)).toBeNull();
    expect(await cache.lastUser()).toBeNull();
  });
});
