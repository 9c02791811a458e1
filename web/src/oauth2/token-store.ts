// The OAuth 2.0 tokens of each workspace on this device. They live in the user's encrypted local
// store and are never synced.
import { isTokenExpired, type OAuth2Token } from "@velorn/shared";
import { openLocalStore } from "../platform/local-store";
import { getServices } from "../api/services";

export interface OAuth2TokenSet {
  /** Newest first. */
  tokens: OAuth2Token[];
  /** Configuration hash to the id of the token chosen for it. */
  selected: Record<string, string>;
}

export const oauth2TokensKvKey = (workspaceId: string) => `oauth2Tokens.${workspaceId}`;

const sets = new Map<string, OAuth2TokenSet>();
const loads = new Map<string, Promise<void>>();
/** Changes made to a workspace's set before its stored set was read, replayed on top of it then. */
const beforeLoad = new Map<string, SetChange[]>();
const loaded = new Set<string>();
let writes: Promise<void> = Promise.resolve();
const listeners = new Set<() => void>();
let revision = 0;

/** Screens that show tokens follow every change, the ones a load brings in among them. */
function notify(): void {
  revision += 1;
  for (const listener of listeners) listener();
}

const setOf = (workspaceId: string): OAuth2TokenSet => sets.get(workspaceId) ?? { tokens: [], selected: {} };

function isToken(value: unknown): value is OAuth2Token {
  if (typeof value !== "object" || value === null) return false;
  const token = value as Record<string, unknown>;
  return (
    typeof token.id === "string" &&
    typeof token.name === "string" &&
    typeof token.createdAt === "number" &&
    typeof token.configHash === "string" &&
    typeof token.accessToken === "string" &&
    typeof token.tokenType === "string"
  );
}

/** The stored set; absent counts as empty, and text that does not read as a set gives null. */
function readStoredSet(text: string | null): OAuth2TokenSet | null {
  if (text === null) return { tokens: [], selected: {} };
  let value: Partial<OAuth2TokenSet> | null;
  try {
    value = JSON.parse(text) as Partial<OAuth2TokenSet> | null;
  } catch {
    return null;
  }
  if (typeof value !== "object" || value === null || !Array.isArray(value.tokens)) return null;
  const selected: Record<string, string> = {};
  if (typeof value.selected === "object" && value.selected !== null) {
    for (const [hash, id] of Object.entries(value.selected)) if (typeof id === "string") selected[hash] = id;
  }
  return { tokens: value.tokens.filter(isToken), selected };
}

type SetChange = (set: OAuth2TokenSet) => OAuth2TokenSet;

/**
 * Applies a change in memory, then to the stored set as it is when the write comes: the set in
 * memory may not hold what is stored yet (still loading, or its read failed), and these tokens
 * exist on this device only. A stored set that cannot be read is never written over; the change
 * then stays in memory for this session. Writes run one after another.
 */
function change(userId: string, workspaceId: string, apply: SetChange): void {
  sets.set(workspaceId, apply(setOf(workspaceId)));
  if (!loaded.has(workspaceId)) beforeLoad.set(workspaceId, [...(beforeLoad.get(workspaceId) ?? []), apply]);
  notify();
  writes = writes.then(async () => {
    try {
      const kv = (await openLocalStore(userId, getServices().bridge)).kv;
      const stored = readStoredSet(await kv.get(oauth2TokensKvKey(workspaceId)));
      if (stored === null) return;
      const next = apply(stored);
      await kv.set(oauth2TokensKvKey(workspaceId), JSON.stringify({ tokens: next.tokens, selected: next.selected }));
    } catch {
      // The tokens stay in memory for this session.
    }
  });
}

export const oauth2TokenStore = {
  /** Reads the stored set once per user and workspace; the changes made before then are replayed on it. */
  load(userId: string, workspaceId: string): Promise<void> {
    const key = `${userId}/${workspaceId}`;
    let loading = loads.get(key);
    if (!loading) {
      loading = (async () => {
        let stored: OAuth2TokenSet;
        try {
          stored = readStoredSet(await (await openLocalStore(userId, getServices().bridge)).kv.get(oauth2TokensKvKey(workspaceId))) ?? { tokens: [], selected: {} };
        } catch {
          stored = { tokens: [], selected: {} };
        }
        sets.set(workspaceId, (beforeLoad.get(workspaceId) ?? []).reduce((set, apply) => apply(set), stored));
        beforeLoad.delete(workspaceId);
        loaded.add(workspaceId);
        notify();
      })();
      loads.set(key, loading);
    }
    return loading;
  },

  list(workspaceId: string): OAuth2Token[] {
    return setOf(workspaceId).tokens;
  },

  /** The token chosen for the hash if it still exists, else that hash's newest. */
  tokenFor(workspaceId: string, configHash: string): OAuth2Token | undefined {
    const { tokens, selected } = setOf(workspaceId);
    const chosen = selected[configHash];
    const picked = chosen === undefined ? undefined : tokens.find((token) => token.id === chosen);
    if (picked) return picked;
    let newest: OAuth2Token | undefined;
    for (const token of tokens) {
      if (token.configHash === configHash && (!newest || token.createdAt > newest.createdAt)) newest = token;
    }
    return newest;
  },

  add(userId: string, workspaceId: string, token: OAuth2Token): void {
    change(userId, workspaceId, ({ tokens, selected }) => ({
      tokens: [token, ...tokens.filter((old) => old.id !== token.id)],
      selected: { ...selected, [token.configHash]: token.id },
    }));
  },

  /** Replaces the token of the same id; a stored set that lacks it gets it. */
  update(userId: string, workspaceId: string, token: OAuth2Token): void {
    change(userId, workspaceId, (current) => ({
      ...current,
      tokens: current.tokens.some((old) => old.id === token.id) ? current.tokens.map((old) => (old.id === token.id ? token : old)) : [token, ...current.tokens],
    }));
  },

  select(userId: string, workspaceId: string, configHash: string, tokenId: string | null): void {
    change(userId, workspaceId, (current) => {
      const selected = { ...current.selected };
      if (tokenId === null) delete selected[configHash];
      else selected[configHash] = tokenId;
      return { ...current, selected };
    });
  },

  remove(userId: string, workspaceId: string, tokenId: string): void {
    change(userId, workspaceId, (current) => ({
      tokens: current.tokens.filter((token) => token.id !== tokenId),
      selected: Object.fromEntries(Object.entries(current.selected).filter(([, id]) => id !== tokenId)),
    }));
  },

  isExpired(token: OAuth2Token): boolean {
    return isTokenExpired(token, Date.now());
  },

  /** Answers once the writes made so far are done. */
  flush(): Promise<void> {
    return writes;
  },

  /** Sign-out: nothing of the user's tokens stays in memory, and the next user reads their own. */
  reset(): void {
    sets.clear();
    loads.clear();
    beforeLoad.clear();
    loaded.clear();
    notify();
  },

  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },

  /** Changes with every change of any workspace's set. */
  revision(): number {
    return revision;
  },
};
