import { decryptExport, encryptExport } from "./export-seal";
import { generate, rewrapWithPassphrase, unwrapWithPassphrase, unwrapWithRecovery } from "./user-keys";

const operations = { generate, unwrapWithPassphrase, unwrapWithRecovery, rewrapWithPassphrase, encryptExport, decryptExport };

export type KeyOperationTable = typeof operations;
export type KeyOpName = keyof KeyOperationTable;

// Names arrive from a message, so the table must not offer anything inherited such as "constructor".
const operationsByName: Readonly<Record<string, unknown>> = Object.freeze(Object.assign(Object.create(null), operations));

/** Runs one operation by name; an unknown name fails as a call of something that is not a function. */
export function runKeyOp(op: string, args: readonly unknown[]): unknown {
  const operation = operationsByName[op] as (...callArgs: readonly unknown[]) => unknown;
  return operation(...args);
}
