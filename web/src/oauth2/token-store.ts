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

function parseStoredSet(text: string | null): OAuth2TokenSet {
  try {
    const value = text === null ? null : (JSON.parse(text) as Partial<OAuth2TokenSet> | null);
    const tokens = Array.isArray(value?.tokens) ? value.tokens.filter(isToken) : [];
    const selected: Record<string, string> = {};
    if (value && typeof value.selected === "object" && value.selected !== null) {
      for (const [hash, id] of Object.entries(value.selected)) if (typeof id === "string") selected[hash] = id;
    }
    return { tokens, selected };
  } catch {
    return { tokens: [], selected: {} };
  }
}

/** Changes are written one after another, each the workspace's whole set; a failed write is dropped. */
function change(userId: string, workspaceId: string, next: OAuth2TokenSet): void {
  sets.set(workspaceId, next);
  notify();
  const text = JSON.stringify({ tokens: next.tokens, selected: next.selected });
  writes = writes.then(async () => {
    try {
      await (await openLocalStore(userId, getServices().bridge)).kv.set(oauth2TokensKvKey(workspaceId), text);
    } catch {
      // The tokens stay in memory for this session.
    }
  });
}

export const oauth2TokenStore = {
  /** Reads the stored set once per user and workspace; what is in memory already wins. */
  load(userId: string, workspaceId: string): Promise<void> {
    const key = `${userId}/${workspaceId}`;
    let loading = loads.get(key);
    if (!loading) {
      loading = (async () => {
        let stored: OAuth2TokenSet;
        try {
          stored = parseStoredSet(await (await openLocalStore(userId, getServices().bridge)).kv.get(oauth2TokensKvKey(workspaceId)));
        } catch {
          stored = { tokens: [], selected: {} };
        }
        const current = setOf(workspaceId);
        const known = new Set(current.tokens.map((token) => token.id));
        sets.set(workspaceId, {
          tokens: [...current.tokens, ...stored.tokens.filter((token) => !known.has(token.id))],
          selected: { ...stored.selected, ...current.selected },
        });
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
    const { tokens, selected } = setOf(workspaceId);
    change(userId, workspaceId, { tokens: [token, ...tokens], selected: { ...selected, [token.configHash]: token.id } });
  },

  update(userId: string, workspaceId: string, token: OAuth2Token): void {
    const current = setOf(workspaceId);
    change(userId, workspaceId, { ...current, tokens: current.tokens.map((old) => (old.id === token.id ? token : old)) });
  },

  select(userId: string, workspaceId: string, configHash: string, tokenId: string | null): void {
    const current = setOf(workspaceId);
    const selected = { ...current.selected };
    if (tokenId === null) delete selected[configHash];
    else selected[configHash] = tokenId;
    change(userId, workspaceId, { ...current, selected });
  },

  remove(userId: string, workspaceId: string, tokenId: string): void {
    const current = setOf(workspaceId);
    const selected = Object.fromEntries(Object.entries(current.selected).filter(([, id]) => id !== tokenId));
    change(userId, workspaceId, { tokens: current.tokens.filter((token) => token.id !== tokenId), selected });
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
