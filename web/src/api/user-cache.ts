import type { UserDto, UserKeyRecordDto, WorkspaceDto, WorkspaceKeysResponse } from "@velorn/shared";
import type { z } from "zod";
import { loadCheckedRecords, type CheckedRecords } from "./load-checked-records";
import { getServices } from "./services";
import { openLocalStore, type LocalStore } from "../platform/local-store";
import { invitedNameKey } from "../platform/local-store-limits";

export const LAST_USER_KEY = "vn.lastUser";

export type UserCache = ReturnType<typeof createUserCache>;

/**
 * What the client keeps of a user's server records so that it can start and work without the server.
 * The records live in the user's encrypted local store; only the last user's id is in local storage.
 * A cache must never break what it speeds up: every write ignores its failure, and every read gives
 * null for anything absent, unreadable or no longer the record's shape.
 */
export function createUserCache(openStore: (userId: string) => Promise<LocalStore>) {
  async function read<S extends z.ZodType>(userId: string, key: string, pick: (records: CheckedRecords) => S): Promise<z.output<S> | null> {
    try {
      const [text, records] = await Promise.all([openStore(userId).then((store) => store.kv.get(key)), loadCheckedRecords()]);
      if (text === null) return null;
      const parsed = pick(records).safeParse(JSON.parse(text));
      return parsed.success ? parsed.data : null;
    } catch {
      return null;
    }
  }

  async function write(userId: string, key: string, value: unknown): Promise<void> {
    try {
      await (await openStore(userId)).kv.set(key, JSON.stringify(value));
    } catch {
      // Nothing to do: the next successful call writes it again.
    }
  }

  return {
    async rememberUser(user: UserDto): Promise<void> {
      try {
        localStorage.setItem(LAST_USER_KEY, user.id);
      } catch {
        // A full or unavailable storage only costs the offline start.
      }
      await write(user.id, "me", user);
    },
    /** The last signed-in user's cached record, or null. */
    async lastUser(): Promise<UserDto | null> {
      let userId: string | null;
      try {
        userId = localStorage.getItem(LAST_USER_KEY);
      } catch {
        return null;
      }
      if (!userId) return null;
      const user = await read(userId, "me", (records) => records.UserDto);
      return user?.id === userId ? user : null;
    },
    forgetLastUser(): void {
      try {
        localStorage.removeItem(LAST_USER_KEY);
      } catch {
        // Nothing stored that could be read back.
      }
    },
    saveMyKeys: (userId: string, record: UserKeyRecordDto) => write(userId, "keys.me", record),
    myKeys: (userId: string) => read(userId, "keys.me", (records) => records.UserKeyRecordDto),
    saveWorkspaces: (userId: string, workspaces: WorkspaceDto[]) => write(userId, "workspaces", workspaces),
    workspaces: (userId: string) => read(userId, "workspaces", (records) => records.WorkspaceList),
    saveWorkspaceKeys: (userId: string, workspaceId: string, reply: WorkspaceKeysResponse) =>
      write(userId, `workspaceKeys.${workspaceId}`, reply),
    workspaceKeys: (userId: string, workspaceId: string) => read(userId, `workspaceKeys.${workspaceId}`, (records) => records.WorkspaceKeysResponse),
    saveInvitedName: (userId: string, workspaceId: string, sealedName: string) => write(userId, invitedNameKey(workspaceId), sealedName),
    invitedName: (userId: string, workspaceId: string) => read(userId, invitedNameKey(workspaceId), (records) => records.CachedText),
    async forgetInvitedName(userId: string, workspaceId: string): Promise<void> {
      try {
        await (await openStore(userId)).kv.delete(invitedNameKey(workspaceId));
      } catch {
        // Kept, it is compared again at the next start.
      }
    },
  };
}

export const userCache = createUserCache((userId) => openLocalStore(userId, getServices().bridge));
