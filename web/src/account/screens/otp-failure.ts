import { isApiError } from "../../api/api-error";
import { authErrorMessage } from "../auth-error-message";
import { authMessages } from "../auth-messages";

/** The text for a failed code check, whether the server refused the code itself, and whether it is used up. */
export function otpFailureMessage(failure: unknown): { message: string; codeRefused: boolean; expired: boolean } {
  if (isApiError(failure, "OTP_INVALID")) {
    const left = failure.details.attemptsRemaining;
    return { message: authMessages.verify.incorrect(typeof left === "number" ? left : 0), codeRefused: true, expired: false };
  }
  if (isApiError(failure, "OTP_EXPIRED") || isApiError(failure, "OTP_TOO_MANY_ATTEMPTS")) {
    return { message: authMessages.verify.expired, codeRefused: true, expired: true };
  }
  return { message: authErrorMessage(failure), codeRefused: false, expired: false };
}
