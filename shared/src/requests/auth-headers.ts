// The headers an auth type adds to a request, and the settings it has to give up.
import { bytesToBase64 } from "../crypto/base64";
import type { RandomBytes } from "../ids/uuid";
import { clientNonce, digestHeader, digestUri, type DigestCredentials } from "../digest/digest-response";
import type { RequestAuth } from "../schemas/request-auth";
import { buildWarnings } from "./build-warnings";
import type { HttpHeader } from "./http-records";

export const sameHeaderName = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
export const holdsHeader = (headers: readonly HttpHeader[], name: string) =>
  headers.some((header) => sameHeaderName(header.name, name));

/** Standard padded base64 of the UTF-8 bytes of `user:password`. */
export function basicAuthValue(user: string, password: string): string {
  return bytesToBase64(new TextEncoder().encode(`${user}:${password}`));
}

export interface AuthContext {
  userHeaders: readonly HttpHeader[];
  method: string;
  /** The final URL, whose path and query a Digest answer names. */
  url: string;
  oauth2Token: string;
  randomBytes?: RandomBytes;
}

export interface Authentication {
  headers: HttpHeader[];
  warnings: string[];
  /** Credentials for a Digest challenge the request waits for. */
  digest?: DigestCredentials;
}

/** The Digest header computed at once from the stored challenge values, when they can be answered. */
function storedDigestHeader(auth: Extract<RequestAuth, { type: "digest" }>, context: AuthContext): string | { warning: string } {
  if (auth.nonce === "") return { warning: buildWarnings.digestNeedsNonce };
  const qop = auth.qop.split(",")[0]!.trim();
  if (qop !== "" && qop.toLowerCase() !== "auth") return { warning: buildWarnings.digestQopUnsupported(qop) };
  const answered = qop === "" ? "" : "auth";
  return digestHeader({
    username: auth.username,
    password: auth.password,
    method: context.method,
    uri: digestUri(context.url),
    realm: auth.realm,
    nonce: auth.nonce,
    algorithm: auth.algorithm,
    opaque: auth.opaque,
    qop: answered,
    nc: answered === "" ? "" : auth.nc || "00000001",
    cnonce: answered === "" ? "" : auth.cnonce || clientNonce(context.randomBytes),
  });
}

/** At most one header; a user header of the same name wins, with a warning. */
export function authenticationHeaders(auth: RequestAuth, context: AuthContext): Authentication {
  const result: Authentication = { headers: [], warnings: [] };
  const offer = (name: string, value: string) => {
    if (holdsHeader(context.userHeaders, name)) result.warnings.push(buildWarnings.manualHeader(name, auth.type));
    else result.headers.push({ name, value });
  };
  const token = context.oauth2Token;

  switch (auth.type) {
    case "bearer":
      if (auth.token !== "") offer("Authorization", `Bearer ${auth.token}`);
      break;
    case "basic":
      if (auth.username !== "" || auth.password !== "") {
        offer("Authorization", `Basic ${basicAuthValue(auth.username, auth.password)}`);
      }
      break;
    case "apikey":
      if (auth.in === "header" && auth.key !== "") offer(auth.key, auth.value);
      break;
    case "oauth2":
      if (auth.addTokenTo === "header" && token !== "") {
        const prefix = auth.headerPrefix.trim();
        offer("Authorization", prefix === "" ? token : `${prefix} ${token}`);
      }
      break;
    case "digest": {
      if (auth.username === "" && auth.password === "") break;
      if (auth.disableRetry) {
        const header = storedDigestHeader(auth, context);
        if (typeof header === "string") offer("Authorization", header);
        else result.warnings.push(header.warning);
      } else if (holdsHeader(context.userHeaders, "Authorization")) {
        result.warnings.push(buildWarnings.manualHeader("Authorization", "digest"));
      } else {
        result.digest = { username: auth.username, password: auth.password };
      }
      break;
    }
    default:
      break;
  }
  return result;
}
