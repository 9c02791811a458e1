// Wire requests built by the shared builder, sent through the real engine of the host and through
// the real curl tool with the generated command line, seen by one loopback server.
import { execFile } from "node:child_process";
import { createHash, randomBytes } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync, existsSync } from "node:fs";
import { createServer, type IncomingMessage, type Server } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  answerDigestChallenge,
  buildRequestSpec,
  fileRowKey,
  parseDigestChallenge,
  RequestPayload,
  toCurl,
  type HttpRequestSpec,
  type HttpSendResult,
} from "@velorn/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchApp, type RunningApp } from "../harness/app.ts";

interface Seen {
  method: string;
  url: string;
  headers: [string, string][];
  body: Buffer;
}

type Handler = (request: IncomingMessage, body: Buffer) => { status: number; headers?: Record<string, string>; body?: string };

let app: RunningApp;
let server: Server;
let origin: string;
let seen: Seen[] = [];
let handler: Handler = () => ({ status: 200, body: "ok" });
const files = mkdtempSync(path.join(tmpdir(), "velorn-wire-"));
const binaryFile = path.join(files, "blob.bin");
const textFile = path.join(files, "notes.txt");

/** The request every file of these sends belongs to. */
const fileOwner = { workspaceId: "ws-wire", requestId: "wire" };

/** Paths picked on this device for the rows of `fileOwner`, as the host keeps them in its data directory. */
function approveUploads(files: { path: string; row: string | null }[]) {
  const identifier = process.env.VELORN_APP_IDENTIFIER ?? "com.velornlabs.velorn.app";
  const dataHome = process.env.XDG_DATA_HOME ?? path.join(process.env.HOME ?? tmpdir(), ".local", "share");
  const dir = path.join(dataHome, identifier);
  const file = path.join(dir, "approved-upload-files.json");
  mkdirSync(dir, { recursive: true });
  const known: unknown[] = existsSync(file) ? JSON.parse(readFileSync(file, "utf8")) : [];
  writeFileSync(file, JSON.stringify([...known, ...files.map(({ path, row }) => ({ path, rowId: fileRowKey(fileOwner, row) }))]));
}

beforeAll(async () => {
  writeFileSync(binaryFile, Buffer.from(Array.from({ length: 256 }, (_, i) => i)));
  writeFileSync(textFile, "line 1\nlíne 2 'quoted'\n");
  approveUploads([
    { path: binaryFile, row: null },
    { path: textFile, row: null },
    { path: textFile, row: "row-3" },
    { path: binaryFile, row: "row-4" },
  ]);
  server = createServer((request, response) => {
    const chunks: Buffer[] = [];
    request.on("data", (chunk: Buffer) => chunks.push(chunk));
    request.on("end", () => {
      const body = Buffer.concat(chunks);
      const pairs: [string, string][] = [];
      for (let i = 0; i < request.rawHeaders.length; i += 2) pairs.push([request.rawHeaders[i]!, request.rawHeaders[i + 1]!]);
      seen.push({ method: request.method!, url: request.url!, headers: pairs, body });
      const answer = handler(request, body);
      response.writeHead(answer.status, answer.headers ?? {});
      response.end(answer.body ?? "");
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const address = server.address();
  origin = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
  app = await launchApp();
});

afterAll(async () => {
  await app?.close();
  await new Promise((resolve) => server?.close(resolve));
});

const options = { requestId: "wire-1", appVersion: "0.11.4", fileOwner };

const withIds = (rows: unknown) => (Array.isArray(rows) ? rows.map((row, index) => ({ id: `row-${index}`, ...row })) : rows);

function specOf(fields: Record<string, any>): { spec: HttpRequestSpec; digest?: { username: string; password: string } } {
  const body = fields.body && { ...fields.body, urlencoded: withIds(fields.body.urlencoded), formdata: withIds(fields.body.formdata) };
  const payload = { name: "wire", ...fields, headers: withIds(fields.headers), ...(body ? { body } : {}) };
  const result = buildRequestSpec(RequestPayload.parse(payload), options);
  if (!result.ok) throw new Error(result.message);
  return result;
}

async function engineSend(spec: HttpRequestSpec): Promise<HttpSendResult> {
  const answer = await app.invoke("http_send", { spec });
  if (!answer.ok) throw new Error(answer.error);
  return answer.value as HttpSendResult;
}

/** What the server saw for one send through the engine. */
async function throughEngine(spec: HttpRequestSpec): Promise<Seen> {
  seen = [];
  const result = await engineSend(spec);
  expect(result.ok, JSON.stringify(result)).toBe(true);
  expect(seen).toHaveLength(1);
  return seen[0]!;
}

/** What the server saw when a shell ran the generated command. */
async function throughCurl(spec: HttpRequestSpec): Promise<Seen> {
  seen = [];
  const command = toCurl(spec);
  await new Promise<void>((resolve, reject) =>
    execFile("sh", ["-c", `${command} -s -S -o /dev/null`], (error, _stdout, stderr) =>
      error ? reject(new Error(`${command}\n${stderr}`)) : resolve(),
    ),
  );
  expect(seen).toHaveLength(1);
  return seen[0]!;
}

const headerList = (request: Seen, without: string[] = []) =>
  request.headers
    .map(([name, value]): [string, string] => [name.toLowerCase(), value])
    .filter(([name]) => !without.includes(name))
    .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
const headerValue = (request: Seen, name: string) => request.headers.find(([key]) => key.toLowerCase() === name)?.[1] ?? "";

interface Part {
  name: string;
  fileName: string | null;
  contentType: string | null;
  body: string;
}

/** The parts of a multipart/form-data body, by their meaning. */
function multipartParts(request: Seen): Part[] {
  const boundary = /boundary=(.+)$/.exec(headerValue(request, "content-type"))?.[1];
  if (!boundary) throw new Error("no boundary");
  const text = request.body.toString("latin1");
  return text
    .split(`--${boundary}`)
    .slice(1, -1)
    .map((chunk) => {
      const [head, ...rest] = chunk.replace(/^\r\n/, "").split("\r\n\r\n");
      const body = rest.join("\r\n\r\n").replace(/\r\n$/, "");
      const disposition = /content-disposition: *form-data; *name="([^"]*)"(?:; *filename="([^"]*)")?/i.exec(head!);
      const type = /content-type: *(.+)/i.exec(head!)?.[1]?.trim() ?? null;
      return { name: disposition![1]!, fileName: disposition![2] ?? null, contentType: type, body };
    });
}

describe("a Digest challenge answered through the engine", () => {
  it.each([
    ["MD5", 'qop="auth-int, auth"', "auth"],
    ["SHA-256", "", ""],
    ["SHA-256-sess", 'qop="auth"', "auth"],
  ])("with %s and %s", async (algorithm, qopOffer, qop) => {
    const nonce = randomBytes(12).toString("hex");
    const hash = (text: string) => createHash(algorithm.startsWith("SHA-256") ? "sha256" : "md5").update(text).digest("hex");
    handler = (request) => {
      const header = request.headers.authorization ?? "";
      const fields = Object.fromEntries(
        [...header.matchAll(/(\w+)=(?:"((?:[^"\\]|\\.)*)"|([^,\s]+))/g)].map((m) => [m[1], (m[2] ?? m[3])!.replace(/\\(.)/g, "$1")]),
      );
      if (!header.startsWith("Digest ")) {
        return {
          status: 401,
          headers: {
            "www-authenticate": `Basic realm="other", Digest realm="we \\"test\\"", nonce="${nonce}", ${qopOffer ? `${qopOffer}, ` : ""}algorithm=${algorithm}, opaque="opq"`,
          },
        };
      }
      let ha1 = hash(`ann:we "test":s3cret`);
      if (algorithm.endsWith("-sess")) ha1 = hash(`${ha1}:${nonce}:${fields.cnonce}`);
      const ha2 = hash(`${request.method}:${request.url}`);
      const expected = qop ? hash(`${ha1}:${nonce}:${fields.nc}:${fields.cnonce}:${qop}:${ha2}`) : hash(`${ha1}:${nonce}:${ha2}`);
      const valid = fields.response === expected && fields.uri === request.url && fields.opaque === "opq" && (qop ? fields.nc === "00000001" : !fields.nc);
      return { status: valid ? 200 : 403, body: valid ? "welcome" : `bad answer ${header}` };
    };

    const built = specOf({
      url: `${origin}/private/area?x=1`,
      method: "PUT",
      body: { mode: "raw", raw: "payload", rawLanguage: "text" },
      auth: { type: "digest", username: "ann", password: "s3cret" },
    });
    expect(built.digest).toEqual({ username: "ann", password: "s3cret" });
    const first = await engineSend(built.spec);
    expect(first.ok && first.response.status).toBe(401);
    if (!first.ok) return;
    const challenge = first.response.headers
      .filter((header) => header.name.toLowerCase() === "www-authenticate")
      .map((header) => parseDigestChallenge(header.value))
      .find((parsed) => parsed !== undefined);
    const authorization = answerDigestChallenge(challenge!, built.digest!, { method: built.spec.method, url: built.spec.url });
    const second = await engineSend({ ...built.spec, headers: [...built.spec.headers, { name: "Authorization", value: authorization! }] });
    expect(second.ok && second.response.status).toBe(200);
    expect(second.ok && Buffer.from(second.response.bodyBase64, "base64").toString()).toBe("welcome");
  });
});

describe("a generated curl command sends what the engine sends", () => {
  beforeAll(() => {
    handler = () => ({ status: 200, body: "ok" });
  });

  const text = { mode: "raw", rawLanguage: "json", raw: '{\n  "quote": "it\'s \\"here\\"",\n  "uni": "日本 😀",\n  "shell": "$HOME `id` \\\\ !"\n}' };
  it.each([
    ["a GET with a query, headers and Basic auth", { method: "GET", url: "/search?q=a%20b&tag=x&tag=y", headers: [{ key: "X-Quote", value: "it's \"so\"" }, { key: "X-Empty", value: "" }, { key: "X-Uni", value: "ünï" }], auth: { type: "basic", username: "u", password: "p w" } }],
    ["a POST of JSON text with quotes, lines and unicode", { method: "POST", url: "/items", body: text, auth: { type: "bearer", token: "t0k" } }],
    ["a GET with a text body", { method: "GET", url: "/odd", body: { mode: "raw", raw: "x=1", rawLanguage: "text" } }],
    ["a DELETE without a body", { method: "DELETE", url: "/items/7" }],
    ["a HEAD", { method: "HEAD", url: "/head" }],
    ["a URL with blanks and non-ASCII text, sent unencoded", { method: "GET", url: "/a b/ü?q=c d&r='x'", settings: { encodeUrl: false } }],
    ["a PATCH of an empty text", { method: "PATCH", url: "/empty", body: { mode: "raw", raw: "", rawLanguage: "xml" } }],
  ])("%s, exactly", async (_name, fields) => {
    const { spec } = specOf({ ...fields, url: origin + fields.url });
    const engine = await throughEngine(spec);
    const curl = await throughCurl(spec);
    expect(curl.method).toBe(engine.method);
    expect(curl.url).toBe(engine.url);
    expect(headerList(curl)).toEqual(headerList(engine));
    expect(curl.body.equals(engine.body)).toBe(true);
  });

  it("a HEAD with a text body is a command curl runs, with the method and body", async () => {
    const { spec } = specOf({ method: "HEAD", url: `${origin}/head`, body: { mode: "raw", raw: "probe", rawLanguage: "text" } });
    const curl = await throughCurl(spec);
    expect(curl.method).toBe("HEAD");
    expect(curl.url).toBe("/head");
    expect(curl.body.toString()).toBe("probe");
    expect(headerValue(curl, "content-type")).toBe("text/plain");
  });

  it("a url-encoded form, by its fields", async () => {
    const urlencoded = [
      { key: "a b", value: "c d&e=f" },
      { key: "ünï", value: "😀 +%" },
      { key: "empty", value: "" },
    ];
    const { spec } = specOf({ method: "POST", url: `${origin}/form`, body: { mode: "urlencoded", urlencoded } });
    const engine = await throughEngine(spec);
    const curl = await throughCurl(spec);
    const fields = (request: Seen) => [...new URLSearchParams(request.body.toString("utf8"))];
    expect(fields(engine)).toEqual(urlencoded.map((row) => [row.key, row.value]));
    expect(fields(curl)).toEqual(fields(engine));
    expect(headerList(curl, ["content-length"])).toEqual(headerList(engine, ["content-length"]));
  });

  it.each([
    ["typed by its extension", binaryFile, [], "application/octet-stream"],
    ["typed by its extension", textFile, [], "text/plain"],
    ["typed by a header", textFile, [{ key: "Content-Type", value: "application/x-notes" }], "application/x-notes"],
  ])("a file body %s, by its bytes and headers", async (_name, filePath, headers, type) => {
    const { spec } = specOf({ method: "PUT", url: `${origin}/upload`, headers, body: { mode: "binary", binary: { filePath } } });
    const engine = await throughEngine(spec);
    const curl = await throughCurl(spec);
    expect(engine.body.equals(readFileSync(filePath))).toBe(true);
    expect(curl.body.equals(engine.body)).toBe(true);
    expect(headerValue(engine, "content-type")).toBe(type);
    expect(headerList(curl)).toEqual(headerList(engine));
  });

  it("a multipart form, by its parts", async () => {
    const formdata = [
      { key: "note", value: "plain 'text'\nover lines" },
      { key: "looks-like-a-file", value: "@/etc/hostname", contentType: "text/plain" },
      { key: "json", value: '{"a":"b;c"}', contentType: "application/json" },
      { key: "doc", kind: "file", filePath: textFile, contentType: "text/plain" },
      { key: "blob", kind: "file", filePath: binaryFile, contentType: "application/octet-stream" },
    ];
    const { spec } = specOf({ method: "POST", url: `${origin}/multi`, body: { mode: "formdata", formdata } });
    const engine = await throughEngine(spec);
    const curl = await throughCurl(spec);
    const expected: Part[] = [
      { name: "note", fileName: null, contentType: null, body: "plain 'text'\nover lines" },
      { name: "looks-like-a-file", fileName: null, contentType: "text/plain", body: "@/etc/hostname" },
      { name: "json", fileName: null, contentType: "application/json", body: '{"a":"b;c"}' },
      { name: "doc", fileName: "notes.txt", contentType: "text/plain", body: readFileSync(textFile).toString("latin1") },
      { name: "blob", fileName: "blob.bin", contentType: "application/octet-stream", body: readFileSync(binaryFile).toString("latin1") },
    ];
    expect(multipartParts(engine)).toEqual(expected);
    expect(multipartParts(curl)).toEqual(expected);
    expect(headerList(curl, ["content-length", "content-type"])).toEqual(headerList(engine, ["content-length", "content-type"]));
  });
});
