import { z } from "zod";
import { IsoDateTime, boundedText, utf16Length } from "./fields";
import { ClientKind } from "./server-enums";
import { DeviceInfo } from "./user-records";

/** Unpadded base64url text. */
export const Base64Url = z.string().regex(/^[A-Za-z0-9_-]+$/, "Invalid encoding");

/** The S256 challenge of a PKCE verifier. */
export const CodeChallenge = Base64Url.check(utf16Length({ min: 43, max: 43 }));

export const CodeVerifier = z.string().regex(/^[A-Za-z0-9._~-]{43,128}$/, "Invalid code verifier");

export const OAuthState = Base64Url.check(utf16Length({ min: 16, max: 128 }));

export const RedirectUri = boundedText({ min: 1, max: 512 });

/** A one-time code handed over through the browser. */
const HandoffCode = boundedText({ min: 16, max: 128 });

export const OAuthStartQuery = z.object({
  client: ClientKind,
  codeChallenge: CodeChallenge,
  state: OAuthState,
  redirectUri: RedirectUri,
});
export type OAuthStartQuery = z.infer<typeof OAuthStartQuery>;

export const TokenExchangeRequest = z.object({
  code: HandoffCode,
  codeVerifier: CodeVerifier,
  device: DeviceInfo,
});
export type TokenExchangeRequest = z.infer<typeof TokenExchangeRequest>;

export const AppCodeRequest = z.object({
  codeChallenge: CodeChallenge,
  redirectUri: RedirectUri,
  state: OAuthState,
});
export type AppCodeRequest = z.infer<typeof AppCodeRequest>;

export const AppCodeResponse = z.object({ redirectTo: z.string() });
export type AppCodeResponse = z.infer<typeof AppCodeResponse>;

/** A one-time code that signs the system browser in as the current user. */
export const WebHandoffResponse = z.object({ code: z.string() });
export type WebHandoffResponse = z.infer<typeof WebHandoffResponse>;

export const WebHandoffExchangeRequest = z.object({ code: HandoffCode });
export type WebHandoffExchangeRequest = z.infer<typeof WebHandoffExchangeRequest>;

export const AccessTokenResponse = z.object({
  accessToken: z.string(),
  accessTokenExpiresAt: IsoDateTime,
});
export type AccessTokenResponse = z.infer<typeof AccessTokenResponse>;
