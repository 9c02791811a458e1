import { AAD_PREFIX, openEnvelope, sealEnvelope } from "@velorn/shared";
import { LOCAL_DB_KEY_BYTES } from "./local-db-key";

/** Local rows are always sealed with the one key of their user, as version 1. */
const LOCAL_KEY_VERSION = 1;

export type LocalTable = "items" | "outbox" | "history" | "kv" | "kept_entries";

/** Binds a sealed column to its table and row, so a value copied into another row does not open. */
export function localRowAdditionalData(table: LocalTable, rowId: string | number): string {
  return `${AAD_PREFIX}|local|${table}|${rowId}`;
}

export interface RowCipher {
  /** The JSON text of the sealed envelope. */
  encrypt(table: LocalTable, rowId: string | number, value: unknown): string;
  /** The value, or undefined for anything that does not open under this key and row. */
  decrypt(table: LocalTable, rowId: string | number, text: string): unknown;
}

function looksLikeEnvelope(value: unknown): value is { v: 1; kv: number; nonce: string; data: string } {
  if (typeof value !== "object" || value === null) return false;
  const { v, kv, nonce, data } = value as Record<string, unknown>;
  return v === 1 && typeof kv === "number" && typeof nonce === "string" && typeof data === "string";
}

export function createRowCipher(key: Uint8Array): RowCipher {
  if (key.length !== LOCAL_DB_KEY_BYTES) throw new Error("The local DB key must be 32 bytes");
  return {
    encrypt(table, rowId, value) {
      return JSON.stringify(sealEnvelope(key, LOCAL_KEY_VERSION, localRowAdditionalData(table, rowId), value));
    },
    decrypt(table, rowId, text) {
      try {
        const envelope: unknown = JSON.parse(text);
        if (!looksLikeEnvelope(envelope)) return undefined;
        return openEnvelope(key, localRowAdditionalData(table, rowId), envelope);
      } catch {
        return undefined;
      }
    },
  };
}
