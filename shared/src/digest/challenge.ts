// Reading a Digest challenge out of a WWW-Authenticate value, which may hold several challenges.

export const DIGEST_ALGORITHMS = ["MD5", "MD5-sess", "SHA-256", "SHA-256-sess"] as const;
export type DigestAlgorithm = (typeof DIGEST_ALGORITHMS)[number];

export interface DigestChallenge {
  realm: string;
  nonce: string;
  /** Offered quality-of-protection values, lower-cased. */
  qop: string[];
  opaque: string;
  algorithm: DigestAlgorithm;
}

const DIGEST_START = /(?:^|[\s,])Digest\s/i;
const LEADING = /^[\s,]*Digest\s+/i;
/** A comma that begins the next challenge: `, Scheme name=`. */
const NEXT_CHALLENGE = /,\s*[A-Za-z][A-Za-z0-9_-]*\s+[A-Za-z0-9_-]+\s*=/;
const PARAMETER_NAME = /^[\s,]*([A-Za-z0-9_-]+)\s*=\s*/;

/** The parameters of one challenge, names lower-cased, the first value of a repeated name kept. */
function readParameters(text: string): Map<string, string> {
  const parameters = new Map<string, string>();
  let rest = text;
  for (;;) {
    const name = PARAMETER_NAME.exec(rest);
    if (!name) break;
    rest = rest.slice(name[0].length);
    let value = "";
    if (rest.startsWith('"')) {
      let index = 1;
      while (index < rest.length && rest[index] !== '"') {
        if (rest[index] === "\\" && index + 1 < rest.length) index += 1;
        value += rest[index];
        index += 1;
      }
      rest = rest.slice(index + 1);
    } else {
      const end = rest.search(/[\s,]/);
      value = end === -1 ? rest : rest.slice(0, end);
      rest = end === -1 ? "" : rest.slice(end);
    }
    const key = name[1]!.toLowerCase();
    if (!parameters.has(key)) parameters.set(key, value);
  }
  return parameters;
}

export function parseDigestChallenge(header: string): DigestChallenge | undefined {
  const start = DIGEST_START.exec(header);
  if (!start) return undefined;
  let rest = header.slice(start.index).replace(LEADING, "");
  const next = NEXT_CHALLENGE.exec(rest);
  if (next) rest = rest.slice(0, next.index);

  const parameters = readParameters(rest);
  const nonce = parameters.get("nonce") ?? "";
  if (nonce === "") return undefined;
  const named = parameters.get("algorithm") ?? "MD5";
  const algorithm = DIGEST_ALGORITHMS.find((known) => known.toLowerCase() === named.toLowerCase());
  if (!algorithm) return undefined;
  const qop = (parameters.get("qop") ?? "")
    .split(",")
    .map((entry) => entry.trim().toLowerCase())
    .filter((entry) => entry !== "");
  return { realm: parameters.get("realm") ?? "", nonce, qop, opaque: parameters.get("opaque") ?? "", algorithm };
}
