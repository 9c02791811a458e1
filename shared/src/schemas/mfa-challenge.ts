import type { LoginResponse, MfaChallengeResponse } from "./sign-in-records";

// Apart from the records, so that the sign-in screen's code can tell a checked reply apart without
// loading the schema library with it.
export function isMfaChallenge(reply: LoginResponse): reply is MfaChallengeResponse {
  return "mfaRequired" in reply;
}
