import { isApiError } from "./api-error";

/**
 * Failures that say nothing about whether the session is still good: the server was not reached,
 * failed (5xx), asked us to slow down (429), or sent a reply that cannot be read. Signing the user
 * out on one of these would throw away a valid refresh token over a passing fault, so they are
 * treated like being offline; only a readable refusal ends a session.
 */
export function isPassingServerFault(error: unknown): boolean {
  if (isApiError(error)) return error.status === 0 || error.status === 429 || error.status >= 500;
  return isUnreadableReply(error);
}

/**
 * A reply body that was not JSON, or JSON that does not match its record. The schema library's error
 * is known by its name: this check runs on the first screen, which does not load the library.
 */
export function isUnreadableReply(error: unknown): boolean {
  return error instanceof SyntaxError || (error instanceof Error && error.name === "ZodError");
}
