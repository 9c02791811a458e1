import type { WorkspaceKeysResponse } from "@velorn/shared";
import { userCache } from "../api/user-cache";
import { isPassingServerFault } from "../api/server-faults";
import { getServices } from "../api/services";
import { tellPinsUnreadable, tellUnknownWorkspaceKey } from "./encryption-notices";
import { sharedKeyRing } from "./key-ring";
import { checkKeyPins, pinsForNewKey, type KeyPinCheck, type OfferedKey } from "./key-pins";
import { keyPinStore, PinStoreError } from "./pin-store";
import { isCurrentIdentity, requireUnlocked, type UnlockedIdentity } from "./unlocked-identity";
import { openWorkspaceKey } from "./workspace-keys";

async function sealedKeysOf(userId: string, workspaceId: string): Promise<WorkspaceKeysResponse> {
  try {
    const reply = await getServices().api.workspaceKeys.getMine(workspaceId);
    void userCache.saveWorkspaceKeys(userId, workspaceId, reply);
    return reply;
  } catch (error) {
    if (!isPassingServerFault(error)) throw error;
    const cached = await userCache.workspaceKeys(userId, workspaceId);
    if (!cached) throw error;
    return cached;
  }
}

/**
 * Opens the user's sealed copies of a workspace's keys into the shared ring, once per workspace and
 * session. A copy that does not open is left out, so that only that workspace's items fail later
 * instead of the whole list; while none is listed (the key is not granted yet) the ring stays empty
 * for the workspace and the next call asks again.
 *
 * Anyone can seal a key to the user's public key, the server included, so an opened key is used only
 * when this device pinned it (or, for a workspace it meets for the first time, when it is the first
 * version); any other is wiped and the user told once. Without a readable record of the pins no key
 * is taken at all: the load fails, the ring stays empty and the next call tries again. `nameOf` gives
 * the workspace's name for those notices once the accepted keys are in the ring (null: not known).
 */
export function loadWorkspaceKeys(workspaceId: string, nameOf: () => string | null = () => null): Promise<void> {
  if (sharedKeyRing.has(workspaceId)) return Promise.resolve();
  let identity: UnlockedIdentity;
  try {
    identity = requireUnlocked();
  } catch (error) {
    return Promise.reject(error);
  }
  // One load at a time per workspace and unlock, so that two callers cannot both take a first sight;
  // a load of an earlier unlock is never handed to a later one, which it would leave without keys.
  const running = loading.get(workspaceId);
  if (running?.identity === identity) return running.load;
  const load = openAcceptedKeys(identity, workspaceId, nameOf).finally(() => {
    if (loading.get(workspaceId)?.load === load) loading.delete(workspaceId);
  });
  loading.set(workspaceId, { identity, load });
  return load;
}

const loading = new Map<string, { identity: UnlockedIdentity; load: Promise<void> }>();

/** Stops a load whose session locked or signed out while it waited: the keys it opened are wiped, not kept. */
function stillUnlocked(identity: UnlockedIdentity, opened: readonly OfferedKey[]): void {
  if (isCurrentIdentity(identity)) return;
  for (const { key } of opened) key.fill(0);
  throw new Error("Encryption is locked");
}

async function openAcceptedKeys(identity: UnlockedIdentity, workspaceId: string, nameOf: () => string | null): Promise<void> {
  const { keys } = await sealedKeysOf(identity.userId, workspaceId);
  stillUnlocked(identity, []);
  const offered: OfferedKey[] = [];
  for (const { keyVersion, sealedKey } of keys) {
    try {
      offered.push({ keyVersion, key: openWorkspaceKey(sealedKey, identity.publicKey, identity.privateKey) });
    } catch {
      // Skipped on purpose; see above.
    }
  }
  if (offered.length === 0) return;
  let check: KeyPinCheck;
  try {
    const pins = await keyPinStore.read(identity.userId, workspaceId);
    stillUnlocked(identity, offered);
    check = checkKeyPins(pins, offered);
    if (check.next) await keyPinStore.write(identity.userId, workspaceId, check.next);
  } catch (error) {
    for (const { key } of offered) key.fill(0);
    if (error instanceof PinStoreError) tellPinsUnreadable(workspaceId, nameOf());
    throw error;
  }
  stillUnlocked(identity, offered);
  for (const { keyVersion, key } of check.accepted) sharedKeyRing.set(workspaceId, keyVersion, key);
  for (const { key } of check.refused) key.fill(0);
  if (check.tell.length > 0) tellUnknownWorkspaceKey(workspaceId, nameOf());
}

/** Pins the first key of a workspace this device creates, so that no other key is ever taken for it. */
export function pinNewWorkspaceKey(userId: string, workspaceId: string, key: Uint8Array): Promise<void> {
  return keyPinStore.write(userId, workspaceId, pinsForNewKey(key));
}
