/**
 * A failure that reaches the caller as `{"error":{"code","message","details"?}}` with an HTTP status.
 * Handlers throw it; the request pipeline turns it into the reply.
 */
export class ApiFailure extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details?: Record<string, unknown>,
  ) {
    super(message);
    this.name = "ApiFailure";
  }
}

export const badRequest = (code: string, message: string, details?: Record<string, unknown>) =>
  new ApiFailure(400, code, message, details);

export const unauthorized = (code: string, message: string, details?: Record<string, unknown>) =>
  new ApiFailure(401, code, message, details);

export const forbidden = (message: string, details?: Record<string, unknown>) =>
  new ApiFailure(403, "FORBIDDEN", message, details);

export const notFound = (message = "Not found.", code = "NOT_FOUND") => new ApiFailure(404, code, message);

export const conflict = (code: string, message: string, details?: Record<string, unknown>) =>
  new ApiFailure(409, code, message, details);

export const tooManyRequests = (code: "RATE_LIMITED" | "OTP_RESEND_COOLDOWN", retryAfterSec: number) =>
  new ApiFailure(
    429,
    code,
    code === "RATE_LIMITED" ? "Too many attempts. Try again later." : "Please wait before asking for another code.",
    { retryAfterSec },
  );

export const invalidCredentials = (message = "Incorrect email or password.", details?: Record<string, unknown>) =>
  new ApiFailure(401, "INVALID_CREDENTIALS", message, details);
