import { RequestPayload, bytesToBase64, type RequestBody } from "@velorn/shared";
import { beforeEach, describe, expect, it } from "vitest";
import { consoleStore } from "../console/console-store";
import { responseStateOf } from "../requests/response-state";
import { historyEntry } from "../test/local-store-fixtures";
import { MAX_DRAFTS, resetTabs, tabsStore } from "../workspace/tabs-store";
import { historyBodyShortfall, historyEntryToRequest, historyEntryToResponse, openHistoryEntry } from "./history-reopen";

const WORKSPACE_ID = "0190cccc-0000-7000-8000-000000000003";
const USER_ID = "0190bbbb-0000-7000-8000-000000000002";

/** The draft a reopened entry becomes, with the defaults a new draft gets. */
const draftOf = (entry: ReturnType<typeof historyEntry>) => RequestPayload.parse(historyEntryToRequest(entry));

function withBody(body: RequestBody, contentType?: string) {
  const base = historyEntry(WORKSPACE_ID);
  const headers = contentType ? [{ name: "content-type", value: contentType }] : [];
  return historyEntry(WORKSPACE_ID, { request: { ...base.request, headers, body } });
}

beforeEach(() => resetTabs());

describe("historyEntryToRequest", () => {
  it("leaves out the automatic headers, whatever their case, and keeps the typed ones as new enabled rows", () => {
    const base = historyEntry(WORKSPACE_ID);
    const entry = historyEntry(WORKSPACE_ID, {
      request: {
        ...base.request,
        headers: [
          { name: "X-Trace", value: "abc" },
          { name: "user-agent", value: "Velorn/1.0" },
          { name: "Accept", value: "*/*" },
          { name: "Authorization", value: "Bearer t" },
        ],
        autoHeaderNames: ["User-Agent", "accept"],
      },
    });
    const draft = draftOf(entry);
    expect(draft.headers.map(({ key, value, enabled, description }) => ({ key, value, enabled, description }))).toEqual([
      { key: "X-Trace", value: "abc", enabled: true, description: "" },
      { key: "Authorization", value: "Bearer t", enabled: true, description: "" },
    ]);
    expect(new Set(draft.headers.map((row) => row.id)).size).toBe(2);
  });

  it("takes the name, method, the URL that was sent and the settings, and does not encode the URL again", () => {
    const base = historyEntry(WORKSPACE_ID);
    const entry = historyEntry(WORKSPACE_ID, {
      name: "Orders",
      method: "PATCH",
      // The list's copy of the URL has its credentials masked; the sent one still works.
      url: "https://api.example.test/orders?api_key=*****",
      request: { ...base.request, method: "PATCH", url: "https://api.example.test/orders?api_key=k%20ey", timeoutMs: 1234, followRedirects: false, maxRedirects: 3, verifySsl: false },
    });
    const draft = draftOf(entry);
    expect([draft.name, draft.method, draft.url]).toEqual(["Orders", "PATCH", "https://api.example.test/orders?api_key=k%20ey"]);
    expect(draft.settings).toEqual({ timeoutMs: 1234, followRedirects: false, maxRedirects: 3, verifySsl: false, encodeUrl: false });
    expect(draft.auth).toEqual({ type: "inherit" });
  });

  it.each([
    ["application/json; charset=utf-8", "json"],
    ["application/xml", "xml"],
    ["text/html", "html"],
    ["application/javascript", "javascript"],
    ["text/plain", "text"],
    [undefined, "text"],
  ])("reopens a text body sent as %s with the language %s", (contentType, language) => {
    const draft = draftOf(withBody({ kind: "text", text: "<x/>" }, contentType));
    expect(draft.body.mode).toBe("raw");
    expect(draft.body.raw).toBe("<x/>");
    expect(draft.body.rawLanguage).toBe(language);
  });

  it("reopens url-encoded, multipart, file and empty bodies in their modes", () => {
    const urlencoded = draftOf(withBody({ kind: "urlencoded", fields: [{ name: "q", value: "a b" }] })).body;
    expect(urlencoded.mode).toBe("urlencoded");
    expect(urlencoded.urlencoded.map(({ key, value, enabled }) => [key, value, enabled])).toEqual([["q", "a b", true]]);

    const multipart = draftOf(
      withBody({
        kind: "multipart",
        parts: [
          { kind: "text", name: "note", value: "hi", contentType: "text/plain" },
          { kind: "file", name: "upload", path: "/home/u/a.png", fileName: "a.png" },
        ],
      }),
    ).body;
    expect(multipart.mode).toBe("formdata");
    expect(multipart.formdata.map(({ key, value, kind, filePath, contentType }) => ({ key, value, kind, filePath, contentType }))).toEqual([
      { key: "note", value: "hi", kind: "text", filePath: null, contentType: "text/plain" },
      { key: "upload", value: "", kind: "file", filePath: "/home/u/a.png", contentType: "" },
    ]);

    const file = draftOf(withBody({ kind: "file", path: "/tmp/body.bin" })).body;
    expect([file.mode, file.binary.filePath]).toEqual(["binary", "/tmp/body.bin"]);
    expect(draftOf(withBody({ kind: "none" })).body.mode).toBe("none");
  });
});

describe("historyEntryToResponse and the kept body", () => {
  it("rebuilds the stored response around the stored preview, its headers counted as when it came", () => {
    const entry = historyEntry(WORKSPACE_ID, { url: "https://api.example.test/u" });
    expect(historyEntryToResponse(entry)).toEqual({
      status: 200,
      statusText: "OK",
      headers: [{ name: "Content-Type", value: "application/json" }],
      httpVersion: "HTTP/1.1",
      bodyBase64: entry.responseBodyPreview,
      bodySize: 512,
      // "Content-Type", "application/json" and four bytes, as the host counts a live response's.
      headersSize: 32,
      timings: { totalMs: 42 },
      finalUrl: "https://api.example.test/u",
    });
    const accented = historyEntry(WORKSPACE_ID, { response: { ...entry.response!, headers: [{ name: "X-Café", value: "naïve" }, { name: "ETag", value: "" }] } });
    expect(historyEntryToResponse(accented)?.headersSize).toBe(7 + 6 + 4 + 4 + 0 + 4);
    expect(historyEntryToResponse(historyEntry(WORKSPACE_ID, { response: null }))).toBeNull();
  });

  const base = historyEntry(WORKSPACE_ID);
  const withSize = (sizeBytes: number, preview: string | null) =>
    historyEntry(WORKSPACE_ID, { response: { ...base.response!, sizeBytes }, responseBodyPreview: preview });
  const bytes = (count: number) => bytesToBase64(new Uint8Array(count).fill(65));

  it.each([
    ["a body kept whole", withSize(12, bytes(12)), null],
    ["an empty body", withSize(0, null), null],
    ["the first 65,536 bytes of a longer body", withSize(100_000, bytes(65_536)), { keptBytes: 65_536, totalBytes: 100_000 }],
    ["no body kept because responses are not saved", withSize(300, null), { keptBytes: 0, totalBytes: 300 }],
    ["a failed send", historyEntry(WORKSPACE_ID, { response: null }), null],
  ])("reports %s", (_what, entry, expected) => {
    expect(historyBodyShortfall(entry)).toEqual(expected);
  });
});

describe("openHistoryEntry", () => {
  it.each([
    {
      case: "a URL over 8,192 characters",
      request: { url: `https://api.example.test/search?q=${"x".repeat(8_200)}`, headers: [{ name: "X-Kept", value: "1" }] },
      leftOut: ['Left out the URL of "List users": it is longer than 8,192 characters.'],
      check: (draft: RequestPayload) => expect([draft.url, draft.headers.map((row) => row.key)]).toEqual(["", ["X-Kept"]]),
    },
    {
      case: "a header over 100,000 characters",
      request: { headers: [{ name: "X-Kept", value: "1" }, { name: "X-Blob", value: "b".repeat(100_001) }] },
      leftOut: ['Left out row 2 of headers in "List users": its value is longer than 100,000 characters.'],
      check: (draft: RequestPayload) => expect([draft.url, draft.headers.map((row) => row.key)]).toEqual(["https://api.example.test/users?page=2", ["X-Kept"]]),
    },
    {
      case: "a body text over 2,000,000 characters",
      request: { headers: [], body: { kind: "text" as const, text: "t".repeat(2_000_001) } },
      leftOut: ['Left out the body text of "List users": it is longer than 2,000,000 characters.'],
      check: (draft: RequestPayload) => expect([draft.body.mode, draft.body.raw]).toEqual(["raw", ""]),
    },
  ])("reopens what fits of $case and says in the console what was left out", ({ request, leftOut, check }) => {
    consoleStore.setState({ items: [] });
    const base = historyEntry(WORKSPACE_ID);
    const entry = historyEntry(WORKSPACE_ID, { request: { ...base.request, ...request } });
    const tabId = openHistoryEntry(USER_ID, WORKSPACE_ID, entry);
    expect(tabId).not.toBeNull();
    check(tabsStore.getState().drafts[tabId!] as RequestPayload);
    expect(responseStateOf(tabId!)).toMatchObject({ status: "done", fromHistory: true });
    expect(consoleStore.getState().items.map((item) => [item.kind, "source" in item ? item.source : "", "text" in item ? item.text : ""])).toEqual(
      leftOut.map((text) => ["log", "History", text]),
    );
  });

  it("opens a draft tab whose response comes from history, with the kept part of a long body marked", () => {
    const base = historyEntry(WORKSPACE_ID);
    const entry = historyEntry(WORKSPACE_ID, {
      createdAt: "2026-03-01T10:00:00.000Z",
      response: { ...base.response!, sizeBytes: 70_000 },
      responseBodyPreview: bytesToBase64(new Uint8Array(65_536)),
    });
    const tabId = openHistoryEntry(USER_ID, WORKSPACE_ID, entry)!;
    expect(tabsStore.getState().byWorkspace[WORKSPACE_ID]?.active).toBe(tabId);
    expect((tabsStore.getState().drafts[tabId] as RequestPayload).url).toBe(entry.request.url);
    const state = responseStateOf(tabId);
    expect(state).toMatchObject({
      status: "done",
      receivedAt: Date.parse("2026-03-01T10:00:00.000Z"),
      fromHistory: true,
      result: { ok: true, response: { bodySize: 70_000 } },
      bodyKept: { keptBytes: 65_536, totalBytes: 70_000 },
    });
  });

  it.each([
    ["its error", "connect ECONNREFUSED", "connect ECONNREFUSED"],
    ["No response without one", null, "No response"],
  ])("reopens a failed send as a failure of kind other with %s", (_what, error, message) => {
    const tabId = openHistoryEntry(USER_ID, WORKSPACE_ID, historyEntry(WORKSPACE_ID, { response: null, status: null, error }))!;
    const state = responseStateOf(tabId);
    expect(state?.status === "done" && state.result).toEqual({ ok: false, error: { kind: "other", message } });
    expect(state?.status === "done" && state.bodyKept).toBeUndefined();
  });

  it("opens nothing once the workspace holds the most unsaved tabs", () => {
    for (let index = 0; index < MAX_DRAFTS; index++) expect(openHistoryEntry(USER_ID, WORKSPACE_ID, historyEntry(WORKSPACE_ID))).not.toBeNull();
    const before = tabsStore.getState().byWorkspace[WORKSPACE_ID]!.open.length;
    expect(openHistoryEntry(USER_ID, WORKSPACE_ID, historyEntry(WORKSPACE_ID))).toBeNull();
    expect(tabsStore.getState().byWorkspace[WORKSPACE_ID]!.open).toHaveLength(before);
  });
});
