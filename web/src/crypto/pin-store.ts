import { z } from "zod";
import { getServices } from "../api/services";
import { openLocalStore } from "../platform/local-store";
import { keyPinsKey, memberKeyPinsKey } from "../platform/local-store-limits";
import { KeyPinRecord } from "./key-pins";
import { MemberKeyPins } from "./member-key-pins";

/** The device's pins could not be read or kept; nothing may be accepted on their word until they can. */
export class PinStoreError extends Error {
  constructor(what: string, options?: { cause?: unknown }) {
    super(`Couldn't read or keep this device's record of ${what}`, options);
    this.name = "PinStoreError";
  }
}

/**
 * The keys this device accepted for a workspace and for its members. Unlike a cache, a pin that
 * cannot be read is not the same as no pin: taken for none, the next key offered would be pinned in
 * its place. So only a pin that was never written reads as null; any other failure, a record that no
 * longer has its shape included, is thrown, and so is a failed write.
 */
function pinSlot<S extends z.ZodType>(what: string, keyOf: (workspaceId: string) => string, schema: S) {
  const store = (userId: string) => openLocalStore(userId, getServices().bridge);
  return {
    async read(userId: string, workspaceId: string): Promise<z.output<S> | null> {
      try {
        const text = await (await store(userId)).kv.get(keyOf(workspaceId));
        return text === null ? null : schema.parse(JSON.parse(text));
      } catch (error) {
        throw new PinStoreError(what, { cause: error });
      }
    },
    async write(userId: string, workspaceId: string, value: z.input<S>): Promise<void> {
      try {
        await (await store(userId)).kv.set(keyOf(workspaceId), JSON.stringify(value));
      } catch (error) {
        throw new PinStoreError(what, { cause: error });
      }
    },
  };
}

export const keyPinStore = pinSlot("this workspace's keys", keyPinsKey, KeyPinRecord);
export const memberKeyPinStore = pinSlot("this workspace's members' keys", memberKeyPinsKey, MemberKeyPins);
