import { isApiError } from "../api/api-error";
import { authMessages } from "./auth-messages";

const DEFAULT_RETRY_AFTER_SEC = 60;

/** Seconds the server asked us to wait, or the default when it named no number. */
export function retryAfterSeconds(details: Record<string, unknown>): number {
  const value = details.retryAfterSec;
  return typeof value === "number" && Number.isFinite(value) ? value : DEFAULT_RETRY_AFTER_SEC;
}

/** The text a screen shows for any failure. */
export function authErrorMessage(error: unknown): string {
  if (!isApiError(error)) return authMessages.generic;
  if (error.status === 0) return authMessages.network;
  if (error.code === "RATE_LIMITED" || error.code === "OTP_RESEND_COOLDOWN") {
    return authMessages.rateLimited(Math.max(1, Math.ceil(retryAfterSeconds(error.details) / 60)));
  }
  if (error.code === "INVALID_CREDENTIALS") return authMessages.signIn.wrong;
  return error.message || authMessages.generic;
}
