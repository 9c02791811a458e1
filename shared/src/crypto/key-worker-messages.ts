import { InvalidRecoveryKeyError, WrongPassphraseError } from "./errors";

export interface KeyOpsRequest {
  id: number;
  op: string;
  args: unknown[];
}

export type KeyOpsReply =
  | { id: number; ok: true; result: unknown }
  | { id: number; ok: false; name: string; message: string };

export function failureReply(id: number, thrown: unknown): KeyOpsReply {
  const error = thrown instanceof Error ? thrown : new Error(String(thrown));
  return { id, ok: false, name: error.name, message: error.message };
}

/**
 * Only the two errors that screens tell apart keep their class across the worker; every other error
 * arrives as a standard error that still carries its name and message.
 */
export function rebuildKeyOpsError(name: string, message: string): Error {
  if (name === "WrongPassphraseError") return new WrongPassphraseError();
  if (name === "InvalidRecoveryKeyError") return new InvalidRecoveryKeyError();
  const error = new Error(message);
  error.name = name;
  return error;
}
