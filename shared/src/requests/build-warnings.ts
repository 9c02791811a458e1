// The texts of the settings a build overrides, shown under the URL bar.
import type { RequestAuth } from "../schemas/request-auth";
import { RESOLUTION_LIMIT_WARNING } from "../variables/resolve";
import { authTypeLabels } from "./request-constants";

export const buildWarnings = {
  manualHeader: (name: string, auth: RequestAuth["type"]) =>
    `${name} header is set manually; the ${authTypeLabels[auth]} auth is not applied.`,
  manualQueryParam: (key: string) => `Query param “${key}” is set manually; the API Key auth is not applied.`,
  formDataContentType: "Content-Type is set automatically for form-data; your header is ignored.",
  digestNeedsNonce: "Digest Auth: “Disable retrying” needs a nonce; the request is sent without auth.",
  digestQopUnsupported: (qop: string) =>
    `Digest Auth: the stored qop “${qop}” cannot be answered; the request is sent without auth.`,
  resolutionLimit: RESOLUTION_LIMIT_WARNING,
} as const;
