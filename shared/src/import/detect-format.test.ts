import { describe, expect, it } from "vitest";
import { failureOf } from "../crypto/testing/expect-failure";
import { isCurlCommand } from "./curl-command";
import { detectImportFormat } from "./detect-format";
import { ImportError } from "./import-error";
import { parseJsonOrYaml } from "./parse-json-or-yaml";

const UNSUPPORTED = "Not a supported format (Postman collection or environment, OpenAPI 3, cURL or Velorn).";
const postmanInfo = (schema: string) => JSON.stringify({ info: { name: "C", schema }, item: [] });

/** A Postman collection of about `megabytes` MB of JSON text. */
function largeCollection(megabytes: number): string {
  const request = { name: "r", request: { method: "POST", url: "https://example.com", body: { mode: "raw", raw: "x".repeat(10_000) } } };
  const count = Math.ceil((megabytes * 1_000_000) / JSON.stringify(request).length);
  return JSON.stringify({ info: { _postman_id: "1", name: "Large" }, item: Array.from({ length: count }, () => request) });
}

describe("detectImportFormat", () => {
  it.each([
    ["a Postman v2.1 collection", postmanInfo("https://schema.getpostman.com/json/collection/v2.1.0/collection.json"), "postman-collection"],
    ["a Postman v2.0 collection on the other host", postmanInfo("https://schema.postman.com/json/collection/v2.0.0/collection.json"), "postman-collection"],
    ["a collection with a Postman id and any schema", JSON.stringify({ info: { _postman_id: "x", schema: "v1" } }), "postman-collection"],
    ["a Postman environment", JSON.stringify({ name: "E", values: [], _postman_variable_scope: "environment" }), "postman-environment"],
    ["Postman globals", JSON.stringify({ values: [{ key: "a" }], _postman_variable_scope: "globals" }), "postman-environment"],
    ["an OpenAPI document in JSON", JSON.stringify({ openapi: "3.1.0", paths: {} }), "openapi"],
    ["an OpenAPI document in YAML", "openapi: 3.0.3\ninfo:\n  title: Shop\npaths: {}\n", "openapi"],
    ["an own export", JSON.stringify({ format: "velorn", version: 1, items: [] }), "native"],
    ["an own export that also has Postman info", JSON.stringify({ format: "velorn", info: { _postman_id: "x" } }), "native"],
    ["a sealed own export", JSON.stringify({ format: "velorn", encrypted: true }), "native-encrypted"],
    ["a 52 MB Postman collection", largeCollection(52), "postman-collection"],
  ])("recognises %s", (_case, text, format) => {
    expect(detectImportFormat(text).format).toBe(format);
  });

  it("gives a curl command as its trimmed text, without parsing it", () => {
    expect(detectImportFormat("  \n CURL.EXE -X POST https://example.com/{ \n")).toEqual({ format: "curl", doc: "CURL.EXE -X POST https://example.com/{" });
  });

  it.each([
    ["garbage", "Just some words: [and: ] brackets: {", /^The file is not valid JSON or YAML \(.+\)\.$/],
    ["an empty text", "", UNSUPPORTED],
    ["a blank text", " \n\t ", UNSUPPORTED],
    ["plain YAML text", "hello", UNSUPPORTED],
    ["a top-level array", JSON.stringify([{ info: { _postman_id: "x" } }]), UNSUPPORTED],
    ["an environment of another scope", JSON.stringify({ values: [], _postman_variable_scope: "collection" }), UNSUPPORTED],
    ["a collection schema of another version", postmanInfo("https://schema.getpostman.com/json/collection/v1.0.0/collection.json"), UNSUPPORTED],
    ["a Swagger 2.0 document", "swagger: '2.0'\npaths: {}\n", "Swagger 2.0 isn’t supported; convert it to OpenAPI 3 first."],
  ])("refuses %s", (_case, text, message) => {
    const error = failureOf(() => detectImportFormat(text));
    expect(error).toBeInstanceOf(ImportError);
    expect(error.name).toBe("ImportError");
    if (typeof message === "string") expect(error.message).toBe(message);
    else expect(error.message).toMatch(message);
  });
});

describe("parseJsonOrYaml", () => {
  it("reads an unclosed JSON object as YAML and quotes the parser's first line", () => {
    const error = failureOf(() => parseJsonOrYaml('{"a": 1,\n"b": [1, 2'));
    expect(error).toBeInstanceOf(ImportError);
    expect(error.message).toMatch(/^The file is not valid JSON or YAML \([^\n]+\)\.$/);
    expect(parseJsonOrYaml('{"a": 1, b: [x, y]}')).toEqual({ a: 1, b: ["x", "y"] });
  });

  it("allows 100 alias expansions and refuses more", () => {
    const aliases = (count: number) => `base: &b {x: 1}\nlist:\n${"  - *b\n".repeat(count)}`;
    expect((parseJsonOrYaml(aliases(100)) as { list: unknown[] }).list).toHaveLength(100);
    expect(() => parseJsonOrYaml(aliases(101))).toThrow(ImportError);
    const error = failureOf(() => parseJsonOrYaml(`a: &a [1, 2]\nb: &b [${"*a,".repeat(10)}]\nc: [${"*b,".repeat(11)}]\n`));
    expect(error).toBeInstanceOf(ImportError);
    expect(error.message).toMatch(/^The file is not valid JSON or YAML \(.+\)\.$/);
  });

  it("keeps keys such as __proto__ as plain data", () => {
    for (const text of ['{"__proto__": {"polluted": 1}, "constructor": 2}', "__proto__: {polluted: 1}\nconstructor: 2\n"]) {
      const doc = parseJsonOrYaml(text) as Record<string, unknown>;
      expect(Object.getPrototypeOf(doc)).toBe(Object.prototype);
      expect(Object.keys(doc)).toEqual(["__proto__", "constructor"]);
      expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    }
  });

  it("reads YAML 1.2: yes and no stay texts, an empty text is null", () => {
    expect(parseJsonOrYaml("a: yes\nb: no\nc: 0o17\n")).toEqual({ a: "yes", b: "no", c: 15 });
    expect(parseJsonOrYaml("")).toBeNull();
  });
});

describe("isCurlCommand", () => {
  it.each([
    ["curl https://x", true],
    ["  \tCURL.EXE -s x", true],
    ["curl\nhttps://x", true],
    ["curlx https://x", false],
    ["curl", false],
    ["  curl", false],
    ["echo curl x", false],
  ])("%j: %s", (text, expected) => {
    expect(isCurlCommand(text)).toBe(expected);
  });
});
