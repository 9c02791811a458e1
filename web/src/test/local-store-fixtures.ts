import type { ItemOp, WorkspaceItemDto } from "@velorn/shared";
import { v7 as uuidv7 } from "uuid";
import type { LocalStore } from "../platform/local-store";
import type { PlatformBridge } from "../platform/platform-bridge";
import type { HistoryEntry } from "../platform/history-entry";

export const newId = () => uuidv7();

/** A payload envelope as the server sends it; the local store never opens it, so its bytes are arbitrary. */
export function serverEnvelope(marker: string) {
  return { v: 1 as const, kv: 1, nonce: "A".repeat(32), data: btoa(`sealed:${marker}`) };
}

export function itemDto(workspaceId: string, overrides: Partial<WorkspaceItemDto> = {}): WorkspaceItemDto {
  const id = overrides.id ?? newId();
  return {
    id,
    workspaceId,
    type: "request",
    parentId: newId(),
    collectionId: newId(),
    sortKey: "a0",
    payload: serverEnvelope(id),
    version: 3,
    seq: 7,
    deleted: false,
    updatedAt: "2026-03-01T10:00:00.000Z",
    updatedBy: newId(),
    ...overrides,
  };
}

export function upsertOp(sortKey = "a0"): ItemOp {
  return { op: "upsert", id: newId(), type: "request", parentId: null, sortKey, payload: serverEnvelope(sortKey), baseVersion: 0 };
}

export function historyEntry(workspaceId: string, overrides: Partial<HistoryEntry> = {}): HistoryEntry {
  return {
    id: newId(),
    workspaceId,
    requestItemId: newId(),
    name: "List users",
    method: "GET",
    url: "https://api.example.test/users?page=2",
    status: 200,
    durationMs: 42,
    sizeBytes: 512,
    error: null,
    request: {
      requestId: newId(),
      method: "GET",
      url: "https://api.example.test/users?page=2",
      headers: [{ name: "Authorization", value: "Bearer secret-token" }],
      body: { kind: "none" },
      timeoutMs: 30_000,
      followRedirects: true,
      maxRedirects: 10,
      verifySsl: true,
      autoHeaderNames: ["User-Agent"],
    },
    response: {
      status: 200,
      statusText: "OK",
      headers: [{ name: "Content-Type", value: "application/json" }],
      sizeBytes: 512,
      timeMs: 42,
    },
    responseBodyPreview: btoa('{"users":[]}'),
    createdAt: "2026-03-01T10:00:00.000Z",
    ...overrides,
  };
}

/** A secure store kept in a map, with every write visible to the test. */
export function mapSecureStore(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  const store: PlatformBridge["secureStore"] & { values: Map<string, string> } = {
    values,
    get: async (key) => values.get(key) ?? null,
    set: async (key, value) => void values.set(key, value),
    delete: async (key) => void values.delete(key),
  };
  return store;
}

/**
 * The store with its kv reads or writes of some keys failing while `failing` holds the operation,
 * as a busy or broken database fails them.
 */
export function withFailingKv(store: LocalStore, failsOn: (key: string) => boolean) {
  const failing = new Set<"get" | "set">();
  const fail = (operation: "get" | "set", key: string) => {
    if (failing.has(operation) && failsOn(key)) throw new Error(`database is locked (${operation} ${key})`);
  };
  const kv: LocalStore["kv"] = {
    get: async (key) => (fail("get", key), store.kv.get(key)),
    set: async (key, value) => (fail("set", key), store.kv.set(key, value)),
    delete: (key) => store.kv.delete(key),
  };
  return { store: { ...store, kv }, failing };
}
