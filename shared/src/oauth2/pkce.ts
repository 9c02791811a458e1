// Apart from the OAuth 2.0 settings, so that the browser sign-in on the first screen carries only these.
import { sha256 } from "@noble/hashes/sha2.js";
import { base64UrlNoPad } from "../crypto/base64";
import { secureRandomBytes, type RandomBytes } from "../ids/uuid";

/** Text of `length` random bytes in base64url without padding. */
export const randomUrlText = (length: number, randomBytes: RandomBytes = secureRandomBytes) => base64UrlNoPad(randomBytes(length));

/** The S256 challenge of a PKCE verifier. */
export const pkceChallenge = (verifier: string) => base64UrlNoPad(sha256(new TextEncoder().encode(verifier)));
