import type { KeyOperationTable, KeyOpName } from "./key-ops-table";

// Named here rather than read off the table, so that a page which hands its key work to a worker
// never loads the operations (and the records and schemas they check) itself.
const KEY_OP_NAMES = Object.keys({
  generate: true,
  unwrapWithPassphrase: true,
  unwrapWithRecovery: true,
  rewrapWithPassphrase: true,
  encryptExport: true,
  decryptExport: true,
} satisfies Record<KeyOpName, true>) as KeyOpName[];

/** The operations that need a passphrase or a Recovery Key, each answering through a promise. */
export type KeyOps = {
  [Name in keyof KeyOperationTable]: (...args: Parameters<KeyOperationTable[Name]>) => Promise<ReturnType<KeyOperationTable[Name]>>;
};

export type KeyOpsCall = (op: string, args: readonly unknown[]) => Promise<unknown>;

/** Builds the six methods over one way of carrying out a call. */
export function keyOpsOver(call: KeyOpsCall): KeyOps {
  return Object.fromEntries(KEY_OP_NAMES.map((name) => [name, (...args: unknown[]) => call(name, args)])) as KeyOps;
}

export const callKeyOpInThread: KeyOpsCall = async (op, args) => (await import("./key-ops-table")).runKeyOp(op, args);

/** For pages without workers, and for calls after the worker has failed. */
export const keyOpsInThread: KeyOps = keyOpsOver(callKeyOpInThread);
