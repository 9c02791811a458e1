import { RETRY_BASE_MS, RETRY_MAX_MS } from "./sync-types";

const NETWORK_ERROR = "NETWORK_ERROR";

function field(error: unknown, name: string): unknown {
  return typeof error === "object" && error !== null ? (error as Record<string, unknown>)[name] : undefined;
}

/** A failed fetch raises a TypeError; the REST client reports an unreachable server as status 0. */
export function isNetworkFailure(error: unknown): boolean {
  return error instanceof TypeError || field(error, "code") === NETWORK_ERROR || field(error, "status") === 0;
}

/** The server's code, else the name of a named error class, else "UNKNOWN". */
export function failureCode(error: unknown): string {
  const code = field(error, "code");
  if (typeof code === "string" && code !== "") return code;
  if (error instanceof Error && error.name && error.name !== "Error") return error.name;
  return "UNKNOWN";
}

/**
 * A refusal that sending the same batch again cannot change: a client error from the server, other
 * than an expired session (renewed by the client), a time-out or a rate limit.
 */
export function isLastingRefusal(error: unknown): boolean {
  const status = field(error, "status");
  return typeof status === "number" && status >= 400 && status < 500 && ![401, 408, 429].includes(status);
}

/** 2 s, 4 s, 8 s, 16 s, 32 s, then 60 s for every further failure in a row. */
export function retryDelayMs(failures: number): number {
  return Math.min(RETRY_BASE_MS * 2 ** Math.max(0, failures - 1), RETRY_MAX_MS);
}

/** A fault the engine found in what the server answered or in its own stored writes; the console hears of it. */
export class SyncFault extends Error {
  constructor(
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = "SyncFault";
  }
}
