// Labels and content types the request builder and its editors share.
import type { RawLanguage } from "../schemas/fields";
import type { RequestAuth } from "../schemas/request-auth";

export const authTypeLabels: Readonly<Record<RequestAuth["type"], string>> = {
  inherit: "Inherit auth from parent",
  none: "No Auth",
  bearer: "Bearer Token",
  basic: "Basic Auth",
  apikey: "API Key",
  digest: "Digest Auth",
  oauth2: "OAuth 2.0",
};

export const rawLanguageContentTypes: Readonly<Record<RawLanguage, string>> = {
  json: "application/json",
  text: "text/plain",
  xml: "application/xml",
  html: "text/html",
  javascript: "application/javascript",
};

export const FORM_URLENCODED = "application/x-www-form-urlencoded";

/** Offered by the Headers table, in this order. */
export const headerNameSuggestions = [
  "Accept",
  "Accept-Encoding",
  "Accept-Language",
  "Authorization",
  "Cache-Control",
  "Content-Type",
  "Cookie",
  "If-None-Match",
  "Origin",
  "Referer",
  "User-Agent",
  "X-Requested-With",
  "X-API-Key",
] as const;
