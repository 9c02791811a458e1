// The Authorization value that answers a Digest challenge.
import { md5 } from "@noble/hashes/legacy.js";
import { sha256 } from "@noble/hashes/sha2.js";
import { bytesToHex, utf8ToBytes } from "@noble/hashes/utils.js";
import { secureRandomBytes, type RandomBytes } from "../ids/uuid";
import type { DigestAlgorithm, DigestChallenge } from "./challenge";
import { nextNonceCount } from "./nonce-counter";

export interface DigestAnswerInput {
  username: string;
  password: string;
  method: string;
  uri: string;
  realm: string;
  nonce: string;
  algorithm: DigestAlgorithm;
  /** Empty for the form without qop. */
  qop: string;
  /** 8 hexadecimal digits; empty without qop. */
  nc: string;
  /** Empty without qop. */
  cnonce: string;
  opaque: string;
}

function hash(algorithm: DigestAlgorithm, text: string): string {
  const bytes = utf8ToBytes(text);
  return bytesToHex(algorithm.startsWith("SHA-256") ? sha256(bytes) : md5(bytes));
}

/** The `response` field. */
export function digestResponse(input: DigestAnswerInput): string {
  const h = (text: string) => hash(input.algorithm, text);
  let ha1 = h(`${input.username}:${input.realm}:${input.password}`);
  if (input.algorithm.endsWith("-sess")) ha1 = h(`${ha1}:${input.nonce}:${input.cnonce}`);
  const ha2 = h(`${input.method}:${input.uri}`);
  return input.qop === ""
    ? h(`${ha1}:${input.nonce}:${ha2}`)
    : h(`${ha1}:${input.nonce}:${input.nc}:${input.cnonce}:${input.qop}:${ha2}`);
}

const quoted = (text: string) => `"${text.replace(/["\\]/g, "\\$&")}"`;

export function digestHeader(input: DigestAnswerInput): string {
  const fields = [
    `username=${quoted(input.username)}`,
    `realm=${quoted(input.realm)}`,
    `nonce=${quoted(input.nonce)}`,
    `uri=${quoted(input.uri)}`,
    `algorithm=${input.algorithm}`,
    `response=${quoted(digestResponse(input))}`,
  ];
  if (input.qop !== "") fields.push(`qop=${input.qop}`, `nc=${input.nc}`, `cnonce=${quoted(input.cnonce)}`);
  if (input.opaque !== "") fields.push(`opaque=${quoted(input.opaque)}`);
  return `Digest ${fields.join(", ")}`;
}

/** 8 random bytes as 16 lower-case hexadecimal digits. */
export function clientNonce(randomBytes: RandomBytes = secureRandomBytes): string {
  return bytesToHex(randomBytes(8));
}

/** The path and query of the request URL; "/" when it cannot be parsed. */
export function digestUri(url: string): string {
  if (!URL.canParse(url)) return "/";
  const parsed = new URL(url);
  return (parsed.pathname || "/") + parsed.search;
}

export interface DigestCredentials {
  username: string;
  password: string;
}

/** The Authorization value for a challenge; nothing when the server offers only qop values other than auth. */
export function answerDigestChallenge(
  challenge: DigestChallenge,
  credentials: DigestCredentials,
  request: { method: string; url: string },
): string | undefined {
  let qop: string;
  if (challenge.qop.length === 0) qop = "";
  else if (challenge.qop.includes("auth")) qop = "auth";
  else return undefined;
  return digestHeader({
    ...credentials,
    method: request.method,
    uri: digestUri(request.url),
    realm: challenge.realm,
    nonce: challenge.nonce,
    algorithm: challenge.algorithm,
    opaque: challenge.opaque,
    qop,
    nc: qop === "" ? "" : nextNonceCount(challenge.nonce),
    cnonce: qop === "" ? "" : clientNonce(),
  });
}
