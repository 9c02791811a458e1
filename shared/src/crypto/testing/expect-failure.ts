import { expect } from "vitest";

export type ErrorClass = abstract new (...args: never[]) => Error;

/** The error a call throws; fails the test when it returns instead. */
export function failureOf(run: () => unknown): Error {
  try {
    run();
  } catch (error) {
    return error as Error;
  }
  throw new Error("expected the call to fail");
}

/** Checks the class and the exact message, since callers show the message as it stands. */
export function expectFailure(run: () => unknown, errorClass: ErrorClass, message: string): Error {
  const error = failureOf(run);
  expect(error).toBeInstanceOf(errorClass);
  expect(error.message).toBe(message);
  return error;
}

/** The error a promise rejects with; fails the test when it resolves instead. */
export async function rejectionOf(promise: Promise<unknown>): Promise<Error> {
  try {
    await promise;
  } catch (error) {
    return error as Error;
  }
  throw new Error("expected the promise to reject");
}
