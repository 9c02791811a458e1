import { loadCheckedRecords } from "./load-checked-records";

export type ApiErrorDetails = Record<string, unknown>;

/** The one error of server calls: status 0 when no HTTP exchange took place. */
export class ApiError extends Error {
  readonly status: number;
  readonly code: string;
  readonly details: ApiErrorDetails;

  constructor(status: number, code: string, message: string, details: ApiErrorDetails = {}, options?: { cause?: unknown }) {
    super(message, options);
    this.name = "ApiError";
    this.status = status;
    this.code = code;
    this.details = details;
  }
}

export function isApiError(value: unknown, code?: string): value is ApiError {
  return value instanceof ApiError && (code === undefined || value.code === code);
}

export const NETWORK_ERROR = "NETWORK_ERROR";
export const UNKNOWN_ERROR = "UNKNOWN";
export const INVALID_REFRESH_TOKEN = "INVALID_REFRESH_TOKEN";
export const TOKEN_EXPIRED = "TOKEN_EXPIRED";

export function networkError(cause: unknown): ApiError {
  return new ApiError(0, NETWORK_ERROR, "Can't reach Velorn servers.", {}, { cause });
}

export function notSignedInError(): ApiError {
  return new ApiError(401, INVALID_REFRESH_TOKEN, "Not signed in");
}

/**
 * The error a non-2xx reply stands for; a body that is not the server's error record, or one that
 * could not be checked, says only its status.
 */
export async function apiErrorFromReply(reply: Response): Promise<ApiError> {
  let parsed;
  try {
    const [body, { ApiErrorBody }] = await Promise.all([reply.json(), loadCheckedRecords()]);
    parsed = ApiErrorBody.safeParse(body);
  } catch {
    parsed = undefined;
  }
  if (!parsed?.success) return new ApiError(reply.status, UNKNOWN_ERROR, `Request failed with status ${reply.status}`);
  const { code, message, details } = parsed.data.error;
  return new ApiError(reply.status, code, message, details ?? {});
}
