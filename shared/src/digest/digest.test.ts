import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { parseDigestChallenge, type DigestChallenge } from "./challenge";
import { answerDigestChallenge, digestHeader, digestResponse, digestUri, type DigestAnswerInput } from "./digest-response";
import { NonceCounter } from "./nonce-counter";

const rfc7616: Omit<DigestAnswerInput, "algorithm"> = {
  username: "Mufasa",
  password: "Circle of Life",
  method: "GET",
  uri: "/dir/index.html",
  realm: "http-auth@example.org",
  nonce: "7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v",
  qop: "auth",
  nc: "00000001",
  cnonce: "f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ",
  opaque: "FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS",
};

const rfc2617: DigestAnswerInput = {
  username: "Mufasa",
  password: "Circle Of Life",
  method: "GET",
  uri: "/dir/index.html",
  realm: "testrealm@host.com",
  nonce: "dcd98b7102dd2f0e8b11d0f600bfb0c093",
  algorithm: "MD5",
  qop: "auth",
  nc: "00000001",
  cnonce: "0a4f113b",
  opaque: "5ccc069c403ebaf9f0171e9517f40e41",
};

/** The response computed independently, with the platform's hashes. */
function oracle(input: DigestAnswerInput): string {
  const h = (text: string) =>
    createHash(input.algorithm.startsWith("SHA-256") ? "sha256" : "md5").update(text, "utf8").digest("hex");
  let ha1 = h(`${input.username}:${input.realm}:${input.password}`);
  if (input.algorithm.endsWith("-sess")) ha1 = h(`${ha1}:${input.nonce}:${input.cnonce}`);
  const ha2 = h(`${input.method}:${input.uri}`);
  const middle = input.qop ? `${input.nc}:${input.cnonce}:${input.qop}:` : "";
  return h(`${ha1}:${input.nonce}:${middle}${ha2}`);
}

describe("the Digest response", () => {
  it.each([
    ["RFC 7616 MD5", { ...rfc7616, algorithm: "MD5" }, "8ca523f5e9506fed4657c9700eebdbec"],
    ["RFC 7616 SHA-256", { ...rfc7616, algorithm: "SHA-256" }, "753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"],
    ["RFC 2617 MD5", rfc2617, "6629fae49393a05397450978507c4ef1"],
  ] as const)("matches the %s example", (_name, input, response) => {
    expect(digestResponse(input)).toBe(response);
  });

  it.each([
    { ...rfc2617, algorithm: "MD5-sess" },
    { ...rfc2617, algorithm: "SHA-256-sess", password: "pässwörd" },
    { ...rfc2617, qop: "", nc: "", cnonce: "" },
    { ...rfc2617, algorithm: "SHA-256", qop: "", nc: "", cnonce: "", method: "POST" },
  ] as const)("agrees with an independent computation for $algorithm, qop '$qop'", (input) => {
    expect(digestResponse(input)).toBe(oracle(input));
  });

  it("depends on the client nonce only for the -sess algorithms", () => {
    const other = { cnonce: "ffffffff" };
    expect(digestResponse({ ...rfc2617, algorithm: "MD5-sess", qop: "", nc: "" }))
      .not.toBe(digestResponse({ ...rfc2617, algorithm: "MD5-sess", qop: "", nc: "", ...other }));
    expect(digestResponse({ ...rfc2617, qop: "", nc: "" })).toBe(digestResponse({ ...rfc2617, qop: "", nc: "", ...other }));
  });

  it("writes the header fields in order, quoting with backslashes", () => {
    const input = { ...rfc2617, realm: 'a "quoted" \\ realm' };
    expect(digestHeader(input)).toBe(
      `Digest username="Mufasa", realm="a \\"quoted\\" \\\\ realm", nonce="${input.nonce}", uri="/dir/index.html", ` +
        `algorithm=MD5, response="${oracle(input)}", qop=auth, nc=00000001, cnonce="0a4f113b", opaque="${input.opaque}"`,
    );
    const bare = { ...rfc2617, qop: "", nc: "", cnonce: "", opaque: "" };
    expect(digestHeader(bare)).toBe(
      `Digest username="Mufasa", realm="testrealm@host.com", nonce="${bare.nonce}", uri="/dir/index.html", ` +
        `algorithm=MD5, response="${oracle(bare)}"`,
    );
  });
});

describe("parseDigestChallenge", () => {
  const challenge = (fields: Partial<DigestChallenge>): DigestChallenge => ({
    realm: "",
    nonce: "n",
    qop: [],
    opaque: "",
    algorithm: "MD5",
    ...fields,
  });

  it.each([
    [
      'Digest realm="r", nonce="abc", qop="auth,auth-int", opaque="o", algorithm=MD5',
      challenge({ realm: "r", nonce: "abc", qop: ["auth", "auth-int"], opaque: "o" }),
    ],
    ['Basic realm="b", Digest realm="d", nonce="n"', challenge({ realm: "d" })],
    ['Digest nonce="n", realm="d", Basic realm="b", charset=x', challenge({ realm: "d" })],
    ['Digest nonce="n", algorithm=sha-256-SESS', challenge({ algorithm: "SHA-256-sess" })],
    ['digest   REALM="first", realm="second", nonce=n, QOP=" Auth , ,AUTH-INT "', challenge({ realm: "first", qop: ["auth", "auth-int"] })],
    ['Digest realm="a \\"q\\" \\\\ b", nonce="n"', challenge({ realm: 'a "q" \\ b' })],
    [',  Digest nonce=n', challenge({})],
    ['Digest nonce="n", realm="x, y=z"', challenge({ realm: "x, y=z" })],
  ])("reads %s", (header, expected) => {
    expect(parseDigestChallenge(header)).toEqual(expected);
  });

  it.each([
    'Digest realm="r"',
    'Digest realm="r", nonce=""',
    'Digest nonce="n", algorithm=SHA-512-256',
    'Basic realm="r"',
    'MyDigest nonce="n"',
    'Digest',
  ])("finds no challenge in %s", (header) => {
    expect(parseDigestChallenge(header)).toBeUndefined();
  });
});

describe("answering a challenge", () => {
  const credentials = { username: "u", password: "p" };
  const fields = (header: string) =>
    Object.fromEntries([...header.matchAll(/(\w+)=("(?:[^"\\]|\\.)*"|[^,]+)/g)].map((m) => [m[1], m[2]!.replace(/^"|"$/g, "")]));

  it("answers qop auth with a counted nonce and a fresh client nonce, and verifies", () => {
    const parsed = parseDigestChallenge('Digest realm="r", nonce="once-only-7616", qop="auth-int, auth", opaque="op"')!;
    const first = fields(answerDigestChallenge(parsed, credentials, { method: "GET", url: "http://h:81/dir/index?a=1#f" })!);
    const second = fields(answerDigestChallenge(parsed, credentials, { method: "GET", url: "http://h/" })!);
    expect(first).toMatchObject({ qop: "auth", nc: "00000001", uri: "/dir/index?a=1", opaque: "op", algorithm: "MD5" });
    expect(second).toMatchObject({ nc: "00000002", uri: "/" });
    expect(first.cnonce).toMatch(/^[0-9a-f]{16}$/);
    expect(first.cnonce).not.toBe(second.cnonce);
    expect(first.response).toBe(
      oracle({ ...credentials, method: "GET", uri: "/dir/index?a=1", realm: "r", nonce: "once-only-7616", algorithm: "MD5", qop: "auth", nc: "00000001", cnonce: first.cnonce!, opaque: "op" }),
    );
  });

  it("answers without qop when none is offered and not at all for auth-int alone", () => {
    const bare = answerDigestChallenge(parseDigestChallenge('Digest realm="r", nonce="x"')!, credentials, { method: "PUT", url: "not a url" })!;
    expect(bare).not.toMatch(/qop=|nc=|cnonce=/);
    expect(fields(bare).uri).toBe("/");
    const authInt = parseDigestChallenge('Digest realm="r", nonce="y", qop="auth-int"')!;
    expect(answerDigestChallenge(authInt, credentials, { method: "GET", url: "http://h/" })).toBeUndefined();
  });

  it.each([
    ["http://h/dir/index?a=1", "/dir/index?a=1"],
    ["http://h", "/"],
    ["https://h:8443/a%20b?", "/a%20b"],
    ["%%", "/"],
  ])("takes the uri of %s as %s", (url, uri) => expect(digestUri(url)).toBe(uri));
});

describe("the nonce counter", () => {
  it("counts per nonce and forgets the least recently used beyond its capacity", () => {
    const counter = new NonceCounter(500);
    expect(counter.next("first")).toBe("00000001");
    expect(counter.next("first")).toBe("00000002");
    for (let i = 0; i < 499; i++) counter.next(`other-${i}`);
    expect(counter.next("first")).toBe("00000003");
    for (let i = 499; i < 999; i++) counter.next(`other-${i}`);
    expect(counter.next("first")).toBe("00000001");
    for (let i = 0; i < 14; i++) counter.next("busy");
    expect(counter.next("busy")).toBe("0000000f");
  });
});
