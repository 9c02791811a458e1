import { describe, expect, it } from "vitest";
import type { HttpRequestSpec, RequestBody } from "../requests/http-records";
import { shellQuote } from "./shell-quote";
import { toCurl } from "./to-curl";

const spec = (fields: Partial<HttpRequestSpec> = {}): HttpRequestSpec => ({
  requestId: "preview",
  method: "GET",
  url: "https://api.test/v1/items",
  headers: [],
  body: { kind: "none" },
  timeoutMs: 30_000,
  followRedirects: false,
  maxRedirects: 10,
  verifySsl: true,
  ...fields,
});
/** The option lines after the URL line. */
const optionLines = (fields: Partial<HttpRequestSpec>) => toCurl(spec({ timeoutMs: 0, ...fields })).split(" \\\n").slice(1);

describe("shellQuote", () => {
  it.each([
    ["abc-XYZ_09./:=@%+,", "abc-XYZ_09./:=@%+,"],
    ["", "''"],
    ["a b", "'a b'"],
    ["it's", "'it'\\''s'"],
    ["''", "''\\'''\\'''"],
    ["$HOME `x` \"q\" \\ !", "'$HOME `x` \"q\" \\ !'"],
    ["line1\nline2", "'line1\nline2'"],
    ["ünï 😀", "'ünï 😀'"],
    ["*/*", "'*/*'"],
    ["~user", "'~user'"],
  ])("%j -> %s", (text, quoted) => expect(shellQuote(text)).toBe(quoted));
});

describe("toCurl", () => {
  it("writes a default GET with its automatic headers", () => {
    const command = toCurl(
      spec({
        headers: [
          { name: "User-Agent", value: "Velorn/1.0.0" },
          { name: "Accept", value: "*/*" },
          { name: "Accept-Encoding", value: "gzip, deflate, br" },
        ],
        followRedirects: true,
      }),
    );
    expect(command).toBe(
      [
        "curl https://api.test/v1/items",
        "  -H 'User-Agent: Velorn/1.0.0'",
        "  -H 'Accept: */*'",
        "  -H 'Accept-Encoding: gzip, deflate, br'",
        "  -L",
        "  --max-redirs 10",
        "  --max-time 30",
      ].join(" \\\n"),
    );
    expect(command.endsWith("\n")).toBe(false);
  });

  it.each([
    ["https://h/a?b=1&c", "curl 'https://h/a?b=1&c'"],
    ["http://h.test:8080/a/b", "curl http://h.test:8080/a/b"],
    ["http://[::1]:8080/", "curl 'http://[::1]:8080/' \\\n  --globoff"],
    // The engine percent-encodes braces in a path, and curl must send those same bytes.
    ["http://h/{a,b}?q={c}", "curl 'http://h/%7Ba,b%7D?q={c}' \\\n  --globoff"],
    // With encoding off the engine still sends a blank or non-ASCII text percent-encoded; curl would refuse the blank.
    ["http://h.test/a b/ü?q=c d&r='\"'#f g", "curl 'http://h.test/a%20b/%C3%BC?q=c%20d&r=%27%22%27#f%20g'"],
    ["not a url at all", "curl 'not a url at all'"],
  ])("quotes the URL %s only when it must", (url, command) => {
    expect(toCurl(spec({ url, timeoutMs: 0 }))).toBe(command);
  });

  it.each([
    ["HEAD", { kind: "none" }, ["-I"]],
    ["HEAD", { kind: "text", text: "q" }, ["-X HEAD", "--data-raw q"]],
    ["GET", { kind: "text", text: "q" }, ["-X GET", "--data-raw q"]],
    ["GET", { kind: "none" }, []],
    ["POST", { kind: "text", text: "" }, ["--data-raw ''"]],
    ["POST", { kind: "none" }, ["-X POST"]],
    ["PUT", { kind: "none" }, ["-X PUT"]],
    ["PATCH", { kind: "text", text: "x" }, ["-X PATCH", "--data-raw x"]],
    ["DELETE", { kind: "none" }, ["-X DELETE"]],
    ["OPTIONS", { kind: "none" }, ["-X OPTIONS"]],
  ] as const)("gives %s with a %j body its method options", (method, body, lines) => {
    expect(optionLines({ method, body })).toEqual(lines.map((line) => `  ${line}`));
  });

  it("writes headers in order, empty values with a semicolon, duplicates kept", () => {
    expect(
      optionLines({
        headers: [
          { name: "X-Empty", value: "" },
          { name: "X-Dup", value: "a" },
          { name: "X-Dup", value: "it's" },
          { name: "X-Uni", value: "ünï" },
        ],
      }),
    ).toEqual(["  -H 'X-Empty;'", "  -H 'X-Dup: a'", "  -H 'X-Dup: it'\\''s'", "  -H 'X-Uni: ünï'"]);
  });

  it.each<[string, RequestBody, string[]]>([
    ["a raw text with a quote", { kind: "text", text: "it's" }, ["--data-raw 'it'\\''s'"]],
    ["a raw text over lines", { kind: "text", text: '{\n  "a": "ü"\n}' }, ['--data-raw \'{\n  "a": "ü"\n}\'']],
    [
      "url-encoded fields, names encoded and values as they are",
      { kind: "urlencoded", fields: [{ name: "a b", value: "c d" }, { name: "é=&", value: "x&y=z" }] },
      ["--data-urlencode 'a%20b=c d'", "--data-urlencode '%C3%A9%3D%26=x&y=z'"],
    ],
    [
      "multipart parts",
      {
        kind: "multipart",
        parts: [
          { kind: "file", name: "upload", path: "/tmp/x.png", fileName: "x.png", contentType: "image/png" },
          { kind: "file", name: "plain", path: "/tmp/y.bin", fileName: "y.bin" },
          { kind: "text", name: "note", value: "@/etc/passwd" },
          { kind: "text", name: "json", value: '{"a":1}', contentType: "application/json" },
          { kind: "text", name: "sneaky", value: "@/etc/passwd", contentType: "text/plain" },
          { kind: "text", name: "cut", value: "a;b", contentType: "text/plain" },
        ],
      },
      [
        "-F 'upload=@/tmp/x.png;filename=x.png;type=image/png'",
        "-F 'plain=@/tmp/y.bin;filename=y.bin'",
        "--form-string note=@/etc/passwd",
        "-F 'json=\"{\\\"a\\\":1}\";type=application/json'",
        "-F 'sneaky=\"@/etc/passwd\";type=text/plain'",
        "-F 'cut=\"a;b\";type=text/plain'",
      ],
    ],
    [
      "a file part whose path holds separators",
      { kind: "multipart", parts: [{ kind: "file", name: "f", path: "/tmp/a;b,c.txt", fileName: "a;b,c.txt" }] },
      ["-F 'f=@\"/tmp/a;b,c.txt\";filename=\"a;b,c.txt\"'"],
    ],
    ["a binary file body", { kind: "file", path: "/tmp/blob.bin" }, ["-H 'Content-Type: application/octet-stream'", "--data-binary @/tmp/blob.bin"]],
    ["a binary file body with a blank in its path", { kind: "file", path: "/tmp/my blob.bin" }, ["-H 'Content-Type: application/octet-stream'", "--data-binary '@/tmp/my blob.bin'"]],
    ["a file body typed by its extension", { kind: "file", path: "/tmp/Shot.PNG" }, ["-H 'Content-Type: image/png'", "--data-binary @/tmp/Shot.PNG"]],
    ["a file body without an extension", { kind: "file", path: "/tmp/.bashrc" }, ["-H 'Content-Type: application/octet-stream'", "--data-binary @/tmp/.bashrc"]],
    ["a file body of its own type", { kind: "file", path: "/tmp/a.json", contentType: " text/csv " }, ["-H 'Content-Type: text/csv'", "--data-binary @/tmp/a.json"]],
    ["a file body with an empty type of its own", { kind: "file", path: "/tmp/a.json", contentType: " " }, ["-H 'Content-Type: application/json'", "--data-binary @/tmp/a.json"]],
  ])("writes %s", (_name, body, lines) => {
    expect(optionLines({ method: "POST", body })).toEqual(lines.map((line) => `  ${line}`));
  });

  it("adds no type to a file body whose headers carry one", () => {
    const headers = [{ name: "content-TYPE", value: "text/plain" }];
    expect(optionLines({ method: "POST", headers, body: { kind: "file", path: "/tmp/a.json", contentType: "x/y" } })).toEqual([
      "  -H 'content-TYPE: text/plain'",
      "  --data-binary @/tmp/a.json",
    ]);
  });

  it.each([
    [{ followRedirects: true, maxRedirects: 50 }, ["-L"]],
    [{ followRedirects: true, maxRedirects: 0 }, ["-L", "--max-redirs 0"]],
    [{ followRedirects: false, maxRedirects: 3 }, []],
    [{ verifySsl: false }, ["-k"]],
    [{ timeoutMs: 1500 }, ["--max-time 1.5"]],
    [{ timeoutMs: 250 }, ["--max-time 0.25"]],
    [{ timeoutMs: 600_000 }, ["--max-time 600"]],
    [{ timeoutMs: 1 }, ["--max-time 0.001"]],
  ])("writes the settings %j", (settings, lines) => {
    expect(optionLines(settings)).toEqual(lines.map((line) => `  ${line}`));
  });
});
