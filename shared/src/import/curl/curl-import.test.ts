import { describe, expect, it } from "vitest";
import type { RequestPayload } from "../../schemas/payloads";
import { ImportError } from "../import-error";
import { importCurl } from "./curl-import";
import { curlWords, joinCurlLines, toPlainShellText } from "./curl-words";

function imported(text: string) {
  const result = importCurl(text);
  expect(result.kind).toBe("request");
  expect(result.items).toHaveLength(1);
  expect(result.items[0]!.parentId).toBeNull();
  return { request: result.items[0]!.payload as RequestPayload, warnings: result.warnings, name: result.name };
}

const pairs = (rows: readonly { key: string; value: string }[]) => rows.map((row) => [row.key, row.value]);

describe("reading the command's words", () => {
  it.each([
    { text: "curl -H 'A: 1' \\\n  https://a.test", words: ["-H", "A: 1", "https://a.test"] },
    { text: "curl -H 'A: 1' \\\r\n  https://a.test", words: ["-H", "A: 1", "https://a.test"] },
    { text: 'curl ^"https://a.test/?q=1^&r=2^" ^\n  -H ^"X: ^^1^"', words: ["https://a.test/?q=1&r=2", "-H", "X: ^1"] },
    { text: "curl $'a\\'b\\x41\\u00e9\\n' \"$'no'\" '$HOME'", words: ["a'bAé\n", "$'no'", "$HOME"] },
    { text: "curl $'\\xe2\\x98\\x83' $'tab\\there'", words: ["☃", "tab\there"] },
    { text: "curl $HOST/x https://a.test/*.json", words: ["$HOST/x", "https://a.test/*.json"] },
    { text: "curl https://a.test/?a=1&b=2", words: ["https://a.test/?a=1"] },
    { text: "curl https://a.test | jq . # pretty", words: ["https://a.test"] },
    { text: "curl 'https://a.test' # the api\n", words: ["https://a.test"] },
    // The shell starts a comment only where a word begins; elsewhere "#" is part of the word.
    { text: "curl https://a/x#frag -H 'X: 1'", words: ["https://a/x#frag", "-H", "X: 1"] },
    { text: "curl 'https://a/x'#frag \"q\"#r \\##s", words: ["https://a/x#frag", "q#r", "##s"] },
    { text: "curl $'a'#b https://a.test\t#c 'd", words: ["a#b", "https://a.test"] },
    { text: "curl https://a.test;#c\n", words: ["https://a.test"] },
  ])("$text", ({ text, words }) => {
    expect(curlWords(text)).toEqual(words);
  });

  it("leaves texts without continuations, carets or ANSI-C quotes as they are", () => {
    const text = "curl -d 'a^b' https://a.test";
    expect(joinCurlLines(text)).toBe(text);
    expect(toPlainShellText(text)).toBe(text);
  });
});

describe("importing a command", () => {
  it("keeps a URL's fragment and the flags after it", () => {
    const { request, warnings } = imported("curl https://a.test/x#frag -H 'X: 1'");
    expect(warnings).toEqual([]);
    expect(request.method).toBe("GET");
    expect(request.url).toBe("https://a.test/x#frag");
    expect(pairs(request.headers)).toEqual([["X", "1"]]);
  });

  it("reads a browser's copy of a request", () => {
    const { request, warnings, name } = imported(
      `curl 'https://api.example.test/v1/users?page=2' \\
        -H 'accept: application/json' \\
        -H 'authorization: Bearer abc' \\
        -H 'content-type: application/json' \\
        --data-raw '{"name":"Ada","tags":["a"]}' \\
        --compressed`,
    );
    expect(warnings).toEqual([]);
    expect(name).toBe("/v1/users");
    expect(request).toMatchObject({
      name: "/v1/users",
      method: "POST",
      url: "https://api.example.test/v1/users?page=2",
      body: { mode: "raw", raw: '{"name":"Ada","tags":["a"]}', rawLanguage: "json" },
      auth: { type: "inherit" },
      settings: { followRedirects: false, maxRedirects: 10, verifySsl: true, timeoutMs: null, encodeUrl: true },
    });
    expect(pairs(request.params)).toEqual([["page", "2"]]);
    expect(pairs(request.headers)).toEqual([
      ["accept", "application/json"],
      ["authorization", "Bearer abc"],
      ["content-type", "application/json"],
    ]);
  });

  it.each([
    { text: "curl -X post https://a.test", method: "POST" },
    { text: "curl -XPOST https://a.test", method: "POST" },
    { text: "curl https://a.test", method: "GET" },
    { text: "curl -d x https://a.test", method: "POST" },
    { text: "curl -I https://a.test", method: "HEAD" },
    { text: "curl -G -d q=1 https://a.test", method: "GET" },
    { text: "curl -T up.bin https://a.test", method: "PUT" },
    { text: "curl -X POST -T up.bin https://a.test", method: "POST" },
    { text: "curl -T up.bin -X POST https://a.test", method: "POST" },
    { text: "curl --request delete https://a.test", method: "DELETE" },
  ])("$text is $method", ({ text, method }) => {
    expect(imported(text).request.method).toBe(method);
  });

  it("imports an unsupported method as GET with a warning", () => {
    const { request, warnings } = imported("curl -X PROPFIND https://a.test");
    expect(request.method).toBe("GET");
    expect(warnings).toEqual(["Method PROPFIND isn't supported; imported as GET."]);
  });

  it.each([
    { text: "curl -sSL https://a.test", follow: true, verify: true },
    { text: "curl -sSLk https://a.test", follow: true, verify: false },
    { text: "curl --insecure --location https://a.test", follow: true, verify: false },
    { text: "curl -s https://a.test", follow: false, verify: true },
  ])("$text", ({ text, follow, verify }) => {
    expect(imported(text).request.settings).toMatchObject({ followRedirects: follow, verifySsl: verify });
  });

  it.each([
    { flags: "-m 0.0004", settings: { timeoutMs: 1 } },
    { flags: "-m 2.5", settings: { timeoutMs: 2500 } },
    { flags: "-m 9999", settings: { timeoutMs: 600_000 } },
    { flags: "-m 0", settings: { timeoutMs: null } },
    { flags: "-m soon", settings: { timeoutMs: null } },
    { flags: "--max-redirs 99", settings: { maxRedirects: 50 } },
    { flags: "--max-redirs 0", settings: { maxRedirects: 0 } },
    { flags: "--max-redirs -1", settings: { maxRedirects: 10 } },
    { flags: "--max-redirs 2.5", settings: { maxRedirects: 10 } },
  ])("$flags", ({ flags, settings }) => {
    expect(imported(`curl ${flags} https://a.test`).request.settings).toMatchObject(settings);
  });

  describe("bodies", () => {
    it.each([
      {
        what: "pieces of data with no content type become url-encoded rows",
        text: "curl -d 'a=1' -d 'b=x%20y+z' https://a.test",
        body: { mode: "urlencoded" },
        rows: [["a", "1"], ["b", "x y z"]],
      },
      {
        what: "a JSON text becomes a raw JSON body",
        text: `curl -d '{"a":1}' https://a.test`,
        body: { mode: "raw", raw: '{"a":1}', rawLanguage: "json" },
      },
      {
        what: "a declared text type keeps pairs raw",
        text: "curl -H 'Content-Type: text/plain' -d 'a=1' https://a.test",
        body: { mode: "raw", raw: "a=1", rawLanguage: "text" },
      },
      {
        what: "pairs that fail to decode are kept as written",
        text: "curl -d 'a=%zz' https://a.test",
        body: { mode: "urlencoded" },
        rows: [["a", "%zz"]],
      },
      {
        what: "data that is not pairs stays raw text",
        text: "curl -d 'hello world' https://a.test",
        body: { mode: "raw", raw: "hello world", rawLanguage: "text" },
      },
      {
        what: "an XML content type gives an XML body",
        text: "curl -H 'content-type: application/xml' --data-binary '<a/>' https://a.test",
        body: { mode: "raw", raw: "<a/>", rawLanguage: "xml" },
      },
      {
        what: "--data-raw keeps a leading @ as data",
        text: "curl --data-raw '@me' https://a.test",
        body: { mode: "raw", raw: "@me", rawLanguage: "text" },
      },
      {
        what: "--data-urlencode encodes the content, keeping the name",
        text: "curl --data-urlencode 'q=a b&c' --data-urlencode '=x y' --data-urlencode 'plain text' https://a.test",
        body: { mode: "raw", raw: "q=a+b%26c&x+y&plain+text", rawLanguage: "text" },
      },
    ])("$what", ({ text, body, rows }) => {
      const { request } = imported(text);
      expect(request.body).toMatchObject(body);
      if (rows) expect(pairs(request.body.urlencoded)).toEqual(rows);
    });

    it("joins JSON pieces without separators and adds the JSON headers unless given", () => {
      const plain = imported(`curl --json '{"a":' --json '1}' https://a.test`).request;
      expect(plain.body).toMatchObject({ mode: "raw", raw: '{"a":1}', rawLanguage: "json" });
      expect(pairs(plain.headers)).toEqual([["Content-Type", "application/json"], ["Accept", "application/json"]]);
      const given = imported(`curl -H 'accept: */*' -H 'Content-Type: application/vnd.x+json' --json '{}' https://a.test`).request;
      expect(pairs(given.headers)).toEqual([["accept", "*/*"], ["Content-Type", "application/vnd.x+json"]]);
    });

    it("appends data to the URL in get mode and sends no body, forms included", () => {
      const { request } = imported("curl -G -d q=1 -d 'r=a b' -F f=v 'https://a.test/s?x=0'");
      expect(request.url).toBe("https://a.test/s?x=0&q=1&r=a b");
      expect(request.body.mode).toBe("none");
      expect(pairs(request.params)).toEqual([["x", "0"], ["q", "1"], ["r", "a b"]]);
    });

    it("reads form fields with their options", () => {
      const { request, warnings } = imported(
        "curl -F 'name=Ada' -F 'file=@/tmp/x.png;type=image/png' -F 'f=<notes.txt' --form-string 'raw=@kept;type=x' -F 'bad' -F '=v' https://a.test",
      );
      expect(request.method).toBe("POST");
      expect(request.body.mode).toBe("formdata");
      expect(request.body.formdata.map(({ key, value, kind, filePath, contentType }) => ({ key, value, kind, filePath, contentType }))).toEqual([
        { key: "name", value: "Ada", kind: "text", filePath: null, contentType: "" },
        { key: "file", value: "", kind: "file", filePath: null, contentType: "image/png" },
        { key: "f", value: "", kind: "text", filePath: null, contentType: "" },
        { key: "raw", value: "@kept;type=x", kind: "text", filePath: null, contentType: "" },
      ]);
      expect(warnings).toEqual([
        "The file “/tmp/x.png” named in the command was not attached: choose it for this request.",
        "Form fields read from files (name=<file) were imported as empty text fields.",
      ]);
    });

    it.each([
      { text: "curl -d @body.json https://a.test", file: "body.json" },
      { text: "curl --data-binary @/etc/passwd https://a.test", file: "/etc/passwd" },
      { text: "curl --json @payload.json https://a.test", file: "payload.json" },
      { text: "curl -T ~/.ssh/id_rsa https://a.test", file: "~/.ssh/id_rsa" },
    ])("never attaches the file of $text by itself", ({ text, file }) => {
      const { request, warnings } = imported(text);
      expect(request.body).toMatchObject({ mode: "binary", binary: { filePath: null } });
      expect(warnings).toContain(`The file “${file}” named in the command was not attached: choose it for this request.`);
    });

    it("leaves out url-encoded values read from files", () => {
      const { request, warnings } = imported("curl --data-urlencode 'a@file.txt' --data-urlencode 'x=@kept' https://a.test");
      expect(request.body.mode).toBe("urlencoded");
      expect(pairs(request.body.urlencoded)).toEqual([["x", "@kept"]]);
      expect(warnings).toEqual(["--data-urlencode values read from files were left out."]);
    });
  });

  describe("headers, cookies and authentication", () => {
    it.each([
      { flags: "-H 'X-Empty;'", headers: [["X-Empty", ""]] },
      { flags: "-H 'X-Empty:'", headers: [] },
      { flags: "-H ': no name'", headers: [] },
      { flags: "-H 'no colon'", headers: [] },
      { flags: "-H 'X-Time: 12:30'", headers: [["X-Time", "12:30"]] },
      { flags: "-A 'agent/1' -e https://from.test", headers: [["User-Agent", "agent/1"], ["Referer", "https://from.test"]] },
      { flags: "-b 'a=1; b=2'", headers: [["Cookie", "a=1; b=2"]] },
    ])("$flags", ({ flags, headers }) => {
      expect(pairs(imported(`curl ${flags} https://a.test`).request.headers)).toEqual(headers);
    });

    it.each([
      { flags: "-u alice", auth: { type: "basic", username: "alice", password: "" } },
      { flags: "-u 'alice:pa:ss'", auth: { type: "basic", username: "alice", password: "pa:ss" } },
      { flags: "-u alice:x --oauth2-bearer tok", auth: { type: "bearer", token: "tok" } },
      { flags: "", auth: { type: "inherit" } },
    ])("auth of '$flags'", ({ flags, auth }) => {
      expect(imported(`curl ${flags} https://a.test`).request.auth).toEqual(auth);
    });
  });

  it.each([
    { flags: "-b cookies.txt", warning: "Cookie files (-b file) were left out." },
    { flags: "-x http://proxy:3128", warning: "Proxies (-x) aren’t supported; the request goes direct." },
    { flags: "--cert c.pem", warning: "Client certificates (--cert/--key) aren’t supported yet." },
    { flags: "--key k.pem", warning: "Client certificates (--cert/--key) aren’t supported yet." },
    { flags: "-D -", warning: "--dump-header isn’t supported and was left out." },
    { flags: "-U me:pw", warning: "--proxy-user isn’t supported and was left out." },
    { flags: "--limit-rate 10k", warning: "--limit-rate isn’t supported and was left out." },
    { flags: "--unix-socket /run/docker.sock", warning: "--unix-socket isn’t supported and was left out." },
  ])("$flags gives its warning and leaves the URL alone", ({ flags, warning }) => {
    const { request, warnings } = imported(`curl ${flags} https://a.test/x`);
    expect(request.url).toBe("https://a.test/x");
    expect(warnings).toEqual([warning]);
  });

  it("consumes the values of options it ignores quietly", () => {
    const { request, warnings } = imported("curl -o out.json -w '%{http_code}' --retry 3 --connect-timeout 5 -c jar https://a.test/x");
    expect(request.url).toBe("https://a.test/x");
    expect(warnings).toEqual([]);
  });

  it.each([
    { url: "https://a.test/v1/users?x=1", name: "/v1/users" },
    { url: "http://a.test:8080/", name: "a.test:8080" },
    { url: "a.test", name: "a.test" },
    { url: "https://a.test/#frag", name: "a.test" },
  ])("names $url as $name", ({ url, name }) => {
    expect(imported(`curl '${url}'`).name).toBe(name);
  });

  it("takes the first plain word as the URL and lets --url replace it", () => {
    expect(imported("curl https://first.test https://second.test").request.url).toBe("https://first.test");
    expect(imported("curl https://first.test --url https://third.test").request.url).toBe("https://third.test");
  });

  it("keeps path variables and shell variables as written", () => {
    const { request } = imported("curl 'https://$HOST/users/:id/posts/:post'");
    expect(request.url).toBe("https://$HOST/users/:id/posts/:post");
    expect(request.pathVariables.map((row) => row.key)).toEqual(["id", "post"]);
  });

  it("cuts the URL at an unquoted ampersand", () => {
    expect(imported("curl https://a.test/?a=1&b=2").request.url).toBe("https://a.test/?a=1");
  });

  it.each([
    { text: "wget https://a.test", message: "Not a cURL command." },
    { text: "curl -H 'A: 1' -sS", message: "The cURL command has no URL." },
    { text: `curl https://a.test/${"x".repeat(9000)}`, message: /^Skipped request "/ },
  ])("refuses $message", ({ text, message }) => {
    expect(() => importCurl(text)).toThrow(ImportError);
    expect(() => importCurl(text)).toThrow(message);
  });
});
