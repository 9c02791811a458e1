import { KEY_OP_NAMES, runKeyOp, type KeyOperationTable } from "./key-ops-table";

/** The operations that need a passphrase or a Recovery Key, each answering through a promise. */
export type KeyOps = {
  [Name in keyof KeyOperationTable]: (...args: Parameters<KeyOperationTable[Name]>) => Promise<ReturnType<KeyOperationTable[Name]>>;
};

export type KeyOpsCall = (op: string, args: readonly unknown[]) => Promise<unknown>;

/** Builds the six methods over one way of carrying out a call. */
export function keyOpsOver(call: KeyOpsCall): KeyOps {
  return Object.fromEntries(KEY_OP_NAMES.map((name) => [name, (...args: unknown[]) => call(name, args)])) as KeyOps;
}

export const callKeyOpInThread: KeyOpsCall = async (op, args) => runKeyOp(op, args);

/** For pages without workers, and for calls after the worker has failed. */
export const keyOpsInThread: KeyOps = keyOpsOver(callKeyOpInThread);
