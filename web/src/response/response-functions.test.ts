import { describe, expect, it } from "vitest";
import type { ResponseState } from "../requests/response-state";
import { shownBodyMode, type BodyMode, type BodyTraits } from "./body-mode";
import { parseSetCookie, responseCookies } from "./response-cookies";
import { errorView } from "./response-errors";
import { responseFileName } from "./response-media";
import { formatBytes, formatDuration } from "./response-texts";
import { statusTextFor, statusTone } from "../design/status-text";

const cookie = (fields: Partial<ReturnType<typeof parseSetCookie>> = {}) => ({
  name: "a",
  value: "1",
  domain: "",
  path: "",
  expires: "",
  httpOnly: false,
  secure: false,
  sameSite: "",
  ...fields,
});

describe("parseSetCookie", () => {
  it.each([
    ["flags and attributes", "sid=abc; Path=/; HttpOnly; SameSite=Lax", cookie({ name: "sid", value: "abc", path: "/", httpOnly: true, sameSite: "Lax" })],
    ["Expires after Max-Age replaces it", "a=1; Max-Age=60; Expires=Thu, 01 Jan 2037 00:00:00 GMT", cookie({ expires: "Thu, 01 Jan 2037 00:00:00 GMT" })],
    ["Max-Age after Expires is ignored", "a=1; Expires=Thu, 01 Jan 2037 00:00:00 GMT; Max-Age=60", cookie({ expires: "Thu, 01 Jan 2037 00:00:00 GMT" })],
    ["Max-Age alone", "a=1; Max-Age=60", cookie({ expires: "Max-Age=60" })],
    ["an empty value", "a=", cookie({ value: "" })],
    ["quotes, escapes and blanks kept or trimmed", ' k = "x%20y" ; domain = .api.test ; SECURE ; path', cookie({ name: "k", value: '"x%20y"', domain: ".api.test", secure: true })],
    ["a later attribute of the same name wins", "a=1; Path=/one; Path=/two; Unknown=7", cookie({ path: "/two" })],
  ])("reads %s", (_case, header, expected) => {
    expect(parseSetCookie(header)).toEqual(expected);
  });

  it.each([
    ["no name", "=x"],
    ["no equals sign", "novalue"],
    ["the empty value", ""],
  ])("gives no cookie for %s", (_case, header) => {
    expect(parseSetCookie(header)).toBeNull();
  });

  it("reads every Set-Cookie header in order, whatever its case, and drops those that name none", () => {
    const headers = [
      { name: "set-cookie", value: "a=1" },
      { name: "content-type", value: "text/plain" },
      { name: "Set-Cookie", value: "novalue" },
      { name: "SET-COOKIE", value: "b=2; Secure" },
    ];
    expect(responseCookies(headers).map((each) => [each.name, each.secure])).toEqual([
      ["a", false],
      ["b", true],
    ]);
  });
});

describe("responseFileName", () => {
  it.each([
    ["a name with an extension", "https://api.test/files/report.final.pdf", "application/pdf", "report.final.pdf"],
    ["a percent-encoded name", "https://api.test/files/my%2Dfile.csv?x=1", "", "my-file.csv"],
    ["svg without an extension", "https://api.test/logo", "image/svg+xml", "response.svg"],
    ["jpeg", "https://api.test/photo", "image/jpeg; q=1", "response.jpg"],
    ["png", "https://api.test/", "image/png", "response.png"],
    ["json by its suffix", "https://api.test/users/7", "application/problem+json", "response.json"],
    ["html", "https://api.test/page", "text/html; charset=utf-8", "response.html"],
    ["xml", "https://api.test/feed", "application/atom+xml", "response.xml"],
    ["plain text", "https://api.test/notes", "text/plain", "response.txt"],
    ["anything else", "https://api.test/blob", "application/octet-stream", "response.bin"],
    ["no media type", "https://api.test/blob", "", "response.bin"],
    ["a name with blanks", "https://api.test/my%20file.txt", "text/plain", "response.txt"],
    ["an extension of nine characters", "https://api.test/a.abcdefghi", "text/plain", "response.txt"],
    ["an escape that cannot be read", "https://api.test/bad%E0%A4%A.txt", "text/plain", "response.txt"],
    ["a URL that cannot be read", "not a url", "application/json", "response.json"],
  ])("names %s", (_case, finalUrl, type, expected) => {
    const headers = type === "" ? [] : [{ name: "content-type", value: type }];
    expect(responseFileName({ finalUrl, headers })).toBe(expected);
  });
});

describe("size, duration and status texts", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1048575, "1024.0 KB"],
    [1048576, "1.0 MB"],
    [52_428_800, "50.0 MB"],
  ])("formatBytes(%d) is %s", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it.each([
    [0.4, "0 ms"],
    [12.5, "13 ms"],
    [999.4, "999 ms"],
    [999.6, "1000 ms"],
    [1000, "1.00 s"],
    [1234, "1.23 s"],
    [61_500, "61.50 s"],
  ])("formatDuration(%d) is %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });

  it.each([
    [304, undefined, "Not Modified", "status.warning"],
    [200, "Fine", "Fine", "status.success"],
    [201, "", "Created", "status.success"],
    [101, undefined, "Switching Protocols", "status.info"],
    [418, undefined, "I'm a teapot", "status.danger"],
    [299, undefined, "", "status.success"],
    [599, undefined, "", "status.danger"],
  ])("status %d with text %s reads %s in tone %s", (code, text, expected, tone) => {
    expect(statusTextFor(code, text)).toBe(expected);
    expect(statusTone(code)).toBe(tone);
  });

  it("gives the danger tone when there is no code", () => {
    expect(statusTone(null)).toBe("status.danger");
  });
});

describe("errorView", () => {
  type Done = Extract<ResponseState, { status: "done" }>;
  const TIMEOUT_HINT = 'The limit is "Request timeout (ms)" in the request\'s Settings tab, or else "Default request timeout (ms)" in Settings › Requests.';
  const CERTIFICATE_HINT =
    'If you trust this server, turn off "Enable SSL certificate verification" in the request\'s Settings tab, or "SSL certificate verification" in Settings › Requests.';
  const failed = (kind: string, message: string, extra: Partial<Done> = {}) => {
    const state: Done = { status: "done", receivedAt: 0, result: { ok: false, error: { kind: kind as never, message } }, scripts: { tests: [] }, ...extra };
    return errorView(state, { kind: kind as never, message });
  };

  it.each([
    ["invalid_url", "URL is empty", {}, "Invalid URL", "Check the URL and try again."],
    // Under the title "Invalid URL" the text says what is wrong without saying it again.
    ["invalid_url", "Invalid URL: {{baseUrl}}/orders (unresolved: {{baseUrl}})", {}, "Invalid URL", "{{baseUrl}}/orders (unresolved: {{baseUrl}}). Select an environment that defines it, or add it as a collection or global variable."],
    ["dns", "no such host api.test", {}, "Could not resolve host", "no such host api.test"],
    ["connect", "connection refused", {}, "Could not connect to the server", "connection refused"],
    ["invalid_url", "Invalid URL: http://x/(a)", {}, "Invalid URL", "Check the URL and try again."],
    ["invalid_url", 'Invalid URL: https://api.test:99999/x (the port "99999" is not a number from 0 to 65535)', {}, "Invalid URL", 'The port "99999" is not a number from 0 to 65535. Check the URL and try again.'],
    [
      "invalid_url",
      "error following redirect for url (ftp://files.test/a.txt): the server redirected to an unsupported address",
      {},
      "Invalid URL",
      "The server redirected to an unsupported address: ftp://files.test/a.txt. Only http:// and https:// addresses are followed.",
    ],
    ["tls", "certificate expired", {}, "SSL/TLS error", `Certificate expired. ${CERTIFICATE_HINT}`],
    ["tls", "tls handshake failed: no shared cipher", {}, "SSL/TLS error", "tls handshake failed: no shared cipher"],
    ["timeout", "timed out", { timeoutMs: 1500 }, "Request timed out after 1.5 s", `Timed out. ${TIMEOUT_HINT}`],
    ["timeout", "timed out", {}, "Request timed out after 30 s", `Timed out. ${TIMEOUT_HINT}`],
    ["too_many_redirects", "11 redirects", {}, "Too many redirects", "11 redirects"],
    ["body_too_large", "too large", {}, "Response exceeds 50 MB limit", "too large"],
    ["file_not_found", "/tmp/a.bin", {}, "File not found on this device", "Select the file again in the Body tab."],
    ["file_not_found", "Choose the file again: /tmp/a.bin wasn't picked on this device.", {}, "File not picked for this request", "Select the file again in the Body tab."],
    ["cancelled", "cancelled", {}, "Could not send request", "cancelled"],
    ["browser_blocked", "CORS", {}, "Blocked by the browser", "CORS"],
    ["mixed_content", "http from https", {}, "Blocked: http:// from an https:// page", "http from https"],
    ["other", "boom", {}, "Could not send request", "boom"],
    ["other", "x is not defined", { scripts: { tests: [], error: { phase: "pre" as const, message: "x is not defined", scriptName: "Login" } } }, "Error in pre-request script", "Login: x is not defined"],
  ])("explains %s (%s)", (kind, message, extra, title, text) => {
    expect(failed(kind, message, extra)).toMatchObject({ title, text });
  });

  it("points to the web limits only for failures a browser host causes", () => {
    const kinds = ["browser_blocked", "mixed_content", "connect", "other"];
    expect(kinds.map((kind) => failed(kind, "m").webLimits)).toEqual([true, true, false, false]);
  });
});

describe("shownBodyMode", () => {
  const traits = (fields: Partial<BodyTraits>): BodyTraits => ({ image: false, previewable: false, large: false, ...fields });
  it.each<[string, BodyMode, Partial<BodyTraits>, BodyMode]>([
    ["the user's Pretty", "pretty", {}, "pretty"],
    ["the user's Raw", "raw", {}, "raw"],
    ["Pretty of a large body as Raw", "pretty", { large: true }, "raw"],
    ["an image always as Preview", "raw", { image: true, previewable: true }, "preview"],
    ["a chosen Preview of a page", "preview", { previewable: true }, "preview"],
    ["a chosen Preview of a large page", "preview", { previewable: true, large: true }, "preview"],
    ["a Preview that the body does not allow as Pretty", "preview", {}, "pretty"],
  ])("shows %s", (_case, chosen, fields, shown) => {
    expect(shownBodyMode(chosen, traits(fields))).toBe(shown);
  });
});
