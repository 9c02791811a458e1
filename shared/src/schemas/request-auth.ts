import { z } from "zod";
import { AUTH_TEXT_MAX, boundedText, textField } from "./fields";

const authText = textField(AUTH_TEXT_MAX);

/**
 * Request authentication, tagged by `type`. A record holding only its `type` parses to the complete
 * blank record of that type.
 */
export const RequestAuth = z.discriminatedUnion("type", [
  z.object({ type: z.literal("inherit") }),
  z.object({ type: z.literal("none") }),
  z.object({ type: z.literal("bearer"), token: authText }),
  z.object({ type: z.literal("basic"), username: authText, password: authText }),
  z.object({
    type: z.literal("apikey"),
    key: authText,
    value: authText,
    in: z.enum(["header", "query"]).default("header"),
  }),
  z.object({
    type: z.literal("digest"),
    username: authText,
    password: authText,
    realm: authText,
    nonce: authText,
    algorithm: z.enum(["MD5", "MD5-sess", "SHA-256", "SHA-256-sess"]).default("MD5"),
    qop: authText,
    nc: authText,
    cnonce: authText,
    opaque: authText,
    disableRetry: z.boolean().default(false),
  }),
  z.object({
    type: z.literal("oauth2"),
    grantType: z
      .enum(["authorization_code", "authorization_code_pkce", "client_credentials", "password"])
      .default("authorization_code"),
    authUrl: authText,
    accessTokenUrl: authText,
    clientId: authText,
    clientSecret: authText,
    scope: authText,
    username: authText,
    password: authText,
    callbackUrl: authText,
    state: authText,
    clientAuthentication: z.enum(["header", "body"]).default("header"),
    headerPrefix: boundedText({ max: 100 }).default("Bearer"),
    addTokenTo: z.enum(["header", "query"]).default("header"),
    tokenName: authText,
    autoRefresh: z.boolean().default(true),
  }),
]);
export type RequestAuth = z.infer<typeof RequestAuth>;
