import { EditorView } from "@codemirror/view";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { responseStateOf, setResponseState, type ResponseState } from "../requests/response-state";
import { tabsStore } from "../workspace/tabs-store";
import { IN_PAGE_BODY_BYTES } from "./body-preparation";
import { LARGE_RESPONSE_BYTES } from "./response-media";
import { doneWith, mountPane, responseOf, USER_ID, WORKSPACE_ID } from "./testing/response-harness";

const toasts = () => screen.queryAllByTestId("toast").map((toast) => [toast.dataset.tone, toast.textContent]);
const json = [{ name: "content-type", value: "application/json" }];

/** The text the body editor holds. */
async function bodyText(): Promise<string> {
  const host = await screen.findByTestId("response-body");
  const view = EditorView.findFromDOM(host.querySelector(".cm-editor") as HTMLElement);
  return view!.state.doc.toString();
}

/** Opens a design-system select and picks one of its options. */
function choose(selectTestId: string, optionTestId: string) {
  fireEvent.keyDown(screen.getByTestId(selectTestId), { key: "Enter" });
  fireEvent.keyDown(screen.getByTestId(optionTestId), { key: "Enter" });
}

const test = (name: string, passed: boolean, error?: string) => ({
  name,
  passed,
  ...(error ? { error } : {}),
  script: { phase: "post" as const, itemId: "x", name: "List items" },
});

describe("ResponsePane states", () => {
  it("shows the empty state before anything was sent", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, null);
    expect(screen.getByTestId("response-empty").textContent).toBe("ResponseEnter the URL and click Send to get a response");
  });

  it("shows a send in flight and cancels it: the state goes, the host is told the request id and the user is told", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, { status: "loading", requestId: "wire-1", startedAt: Date.now() });
    expect(screen.getByTestId("response-loading").textContent).toContain("Sending request…");
    fireEvent.click(screen.getByTestId("response-cancel"));
    expect(responseStateOf(pane.request.id)).toBeUndefined();
    expect(pane.cancelled).toEqual(["wire-1"]);
    expect(screen.getByTestId("response-empty")).toBeTruthy();
    expect(toasts()).toEqual([["info", "Request cancelled"]]);
  });

  it.each([
    [
      "timeout",
      "Operation timed out",
      { timeoutMs: 1500 },
      "Request timed out after 1.5 s",
      'Operation timed out. The limit is "Request timeout (ms)" in the request\'s Settings tab, or else "Default request timeout (ms)" in Settings › Requests.',
    ],
    ["invalid_url", "URL is empty", {}, "Invalid URL", "Check the URL and try again."],
    ["file_not_found", "/home/a.bin", {}, "File not found on this device", "Select the file again in the Body tab."],
    ["cancelled", "Request cancelled", {}, "Could not send request", "Request cancelled"],
  ])("shows a %s failure in a danger banner", async (kind, message, extra, title, text) => {
    const pane = await mountPane();
    pane.show(pane.request.id, { status: "done", receivedAt: 0, result: { ok: false, error: { kind: kind as never, message } }, scripts: { tests: [] }, ...extra });
    const error = screen.getByTestId("response-error");
    expect(error.dataset.kind).toBe(kind);
    expect(within(error).getByRole("alert").textContent).toBe(title + text);
    expect(screen.queryByTestId("response-web-limits")).toBeNull();
  });

  it("offers the web limits for a failure that only a browser host causes", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, { status: "done", receivedAt: 0, result: { ok: false, error: { kind: "browser_blocked", message: "CORS refused" } }, scripts: { tests: [] } });
    fireEvent.click(screen.getByTestId("response-web-limits"));
    expect((await screen.findByTestId("web-limits")).textContent).toContain("What it means");
  });
});

describe("ResponsePane across sends", () => {
  const loading = (requestId: string): ResponseState => ({ status: "loading", requestId, startedAt: Date.now() });
  const editorElement = () => screen.getByTestId("response-body").querySelector(".cm-editor");

  it("keeps the body's editor across a send, empty and hidden while the send is in flight, and gives it the new body from its start", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf({ headers: json, body: '{"n":1}' })));
    const first = editorElement();
    const view = EditorView.findFromDOM(first as HTMLElement)!;
    view.dispatch({ selection: { anchor: view.state.doc.length } });

    await act(async () => setResponseState(pane.request.id, loading("wire-2")));
    expect(screen.getByTestId("response-loading")).toBeTruthy();
    // Nothing of the last answer is left to pass for the answer of the send in flight: only its editor, empty and out of sight.
    expect(["response-body", "response-status", "response-body-mode", "response-tab-body"].map((id) => screen.queryByTestId(id))).toEqual([null, null, null, null]);
    expect([first!.isConnected, first!.closest("[hidden]") !== null, view.state.doc.length]).toEqual([true, true, 0]);

    await act(async () => setResponseState(pane.request.id, doneWith(responseOf({ headers: json, body: '{"n":2}' }))));
    expect(screen.queryByTestId("response-loading")).toBeNull();
    expect(screen.getByTestId("response-body").closest("[hidden]")).toBeNull();
    expect(editorElement()).toBe(first);
    expect(await bodyText()).toBe('{\n  "n": 2\n}');
    expect(view.state.selection.main.head).toBe(0);
  });

  it.each([
    ["a failure", doneWith(responseOf(), { result: { ok: false, error: { kind: "connect", message: "refused" } } }), "response-error"],
    ["a cancel", null, "response-empty"],
  ])("shows no earlier body after %s", async (_case, next, shown) => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf({ headers: json, body: '{"n":1}' })));
    await act(async () => setResponseState(pane.request.id, loading("wire-2")));
    await act(async () => setResponseState(pane.request.id, next));
    expect(screen.getByTestId(shown)).toBeTruthy();
    expect(screen.queryByTestId("response-body")).toBeNull();
  });
});

describe("ResponsePane with a response", () => {
  it("shows the status, time with its timings, size and section counts", async () => {
    const pane = await mountPane();
    const response = responseOf({
      status: 304,
      statusText: "",
      timings: { totalMs: 1234, ttfbMs: 1300 },
      headers: [
        { name: "set-cookie", value: "sid=abc; Path=/; HttpOnly" },
        { name: "set-cookie", value: "novalue" },
        { name: "etag", value: '"v1"' },
      ],
    });
    pane.show(pane.request.id, doneWith(response));
    const status = screen.getByTestId("response-status");
    expect([status.textContent, status.dataset.tone]).toEqual(["304 Not Modified", "warning"]);
    expect(screen.getByTestId("response-time").textContent).toBe("1.23 s");
    expect(screen.getByTestId("response-size").textContent).toBe(`${response.headersSize} B`);
    expect(screen.getByTestId("response-tab-cookies").textContent).toBe("Cookies(1)");
    expect(screen.getByTestId("response-tab-headers").textContent).toBe("Headers(3)");
    expect(screen.queryByTestId("response-tab-tests")).toBeNull();
    expect(screen.queryByTestId("response-from-history")).toBeNull();

    fireEvent.focus(screen.getByTestId("response-time"));
    const timing = await screen.findByTestId("response-timing");
    // A first byte later than the total leaves no negative download time.
    expect([...timing.querySelectorAll("div")].map((line) => line.textContent)).toEqual(["Time to first byte1.30 s", "Download0 ms", "Total1.23 s"]);
  });

  it("lists only the total when the engine gave no first-byte time", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf({ timings: { totalMs: 40 } })));
    fireEvent.focus(screen.getByTestId("response-time"));
    expect((await screen.findByTestId("response-timing")).textContent).toBe("Total40 ms");
  });

  it("marks a response reopened from history", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf(), { fromHistory: true }));
    expect(screen.getByTestId("response-from-history").textContent).toBe("From history");
  });

  it.each([
    [{ keptBytes: 65_536, totalBytes: 1_048_576 }, "History kept only the first 64.0 KB of this 1.0 MB body"],
    [{ keptBytes: 0, totalBytes: 2_048 }, "History did not keep this body (2.0 KB)"],
  ])("says when a reopened body is only what history kept of it (%o)", async (kept, note) => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf(), { fromHistory: true, bodyKept: kept }));
    expect((await screen.findByTestId("response-body-kept")).textContent).toBe(note);
  });

  it("shows no kept-body note for a whole body", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf(), { fromHistory: true }));
    await screen.findByTestId("response-body");
    expect(screen.queryByTestId("response-body-kept")).toBeNull();
  });

  it("shows the cookies and headers tables, and the empty cookie state", async () => {
    const pane = await mountPane();
    const headers = [
      { name: "content-type", value: "text/plain" },
      { name: "set-cookie", value: "sid=abc; Path=/; HttpOnly; SameSite=Lax" },
    ];
    const view = pane.show(pane.request.id, doneWith(responseOf({ headers })));
    fireEvent.mouseDown(screen.getByTestId("response-tab-cookies"));
    const rows = [...screen.getByTestId("response-cookies").querySelectorAll("tr")].map((row) => [...row.children].map((cell) => cell.textContent));
    expect(rows).toEqual([
      ["Name", "Value", "Domain", "Path", "Expires", "HttpOnly", "Secure", "SameSite"],
      ["sid", "abc", "", "/", "", "true", "false", "Lax"],
    ]);
    expect(screen.queryByTestId("response-hidden-headers-note")).toBeNull();
    fireEvent.mouseDown(screen.getByTestId("response-tab-headers"));
    const headerRows = [...screen.getByTestId("response-headers").querySelectorAll("tbody tr")].map((row) => [...row.children].map((cell) => cell.textContent));
    expect(headerRows).toEqual(headers.map((header) => [header.name, header.value]));

    view.unmount();
    pane.show(pane.request.id, doneWith(responseOf()));
    fireEvent.mouseDown(screen.getByTestId("response-tab-cookies"));
    expect(screen.getByTestId("response-cookies-empty").textContent).toBe("No cookiesCookies are not stored between requests.");
  });
});

describe("ResponsePane body", () => {
  it("shows JSON laid out in Pretty and as received in Raw", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf({ headers: json, body: '{"id":7,"tags":["a"]}' })));
    expect(await bodyText()).toBe('{\n  "id": 7,\n  "tags": [\n    "a"\n  ]\n}');
    choose("response-body-mode", "response-mode-raw");
    await waitFor(async () => expect(await bodyText()).toBe('{"id":7,"tags":["a"]}'));
    expect(screen.queryByTestId("response-mode-preview")).toBeNull();
  });

  // A JSON text of exactly `bytes` bytes.
  const jsonOfSize = (bytes: number) => `{"a":"${"x".repeat(bytes - 8)}"}`;
  it.each([
    ["a small body", jsonOfSize(100), true],
    ["a body of the largest size made on the page", jsonOfSize(IN_PAGE_BODY_BYTES), true],
    ["a body one byte larger", jsonOfSize(IN_PAGE_BODY_BYTES + 1), false],
    ["a small body that grows without end when laid out", "[".repeat(13_000) + "]".repeat(13_000), false],
  ])("shows %s at the first render only when it is made on the page", async (_case, body, atOnce) => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf({ headers: json, body })));
    expect(screen.queryByTestId("response-body") !== null).toBe(atOnce);
    expect((await bodyText()).length).toBeGreaterThanOrEqual(body.length);
  });

  it("lays out XML and shows text that does not parse as received", async () => {
    const pane = await mountPane();
    const view = pane.show(pane.request.id, doneWith(responseOf({ headers: [{ name: "content-type", value: "application/xml" }], body: "<a><b>1</b></a>" })));
    expect(await bodyText()).toBe("<a>\n  <b>1</b>\n</a>");
    view.unmount();
    pane.show(pane.request.id, doneWith(responseOf({ headers: json, body: '{"id": 7,' })));
    expect(await bodyText()).toBe('{"id": 7,');
  });

  it.each([
    ["JSON of 13,000 nested arrays", json, "[".repeat(13_000) + "]".repeat(13_000)],
    ["XML of 20,000 nested elements", [{ name: "content-type", value: "application/xml" }], "<item>".repeat(20_000) + "x" + "</item>".repeat(20_000)],
  ])("shows %s as received, saying why it is not formatted", async (_case, headers, body) => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf({ headers, body })));
    expect(await bodyText()).toBe(body);
    expect(screen.getByTestId("response-body-unformatted").textContent).toBe("Shown as received: this body is too large or too deeply nested to format.");
    expect(screen.getByTestId("response-body-mode").textContent).toBe("Pretty");
    choose("response-body-mode", "response-mode-raw");
    await waitFor(() => expect(screen.queryByTestId("response-body-unformatted")).toBeNull());
    expect(await bodyText()).toBe(body);
  });

  it("shows a body above the large-response size raw with a warning, even when Pretty is chosen", async () => {
    const pane = await mountPane();
    const body = JSON.stringify({ filler: "x".repeat(LARGE_RESPONSE_BYTES) });
    pane.show(pane.request.id, doneWith(responseOf({ headers: json, body })));
    expect(await bodyText()).toBe(body);
    expect(screen.getByText("Large response — syntax highlighting disabled")).toBeTruthy();
    choose("response-body-mode", "response-mode-pretty");
    expect(await bodyText()).toBe(body);
    expect(screen.getByTestId("response-body-mode").textContent).toBe("Raw");
  });

  it("previews HTML in a frame that may do nothing, and offers Pretty and Raw beside it", async () => {
    const pane = await mountPane();
    const page = "<!doctype html><html><body><script>parent.document.title='x'</script><p>Hi</p></body></html>";
    pane.show(pane.request.id, doneWith(responseOf({ headers: [{ name: "content-type", value: "text/html; charset=utf-8" }], body: page })));
    expect(await bodyText()).toBe(page);
    // What the page posts, and where: jsdom loads no frame.
    const posted: { action: string; method: string; target: string; fields: [string, FormDataEntryValue][]; connected: boolean }[] = [];
    const submit = vi.spyOn(HTMLFormElement.prototype, "submit").mockImplementation(function (this: HTMLFormElement) {
      posted.push({ action: this.action, method: this.method, target: this.target, fields: [...new FormData(this)], connected: this.isConnected });
    });
    choose("response-body-mode", "response-mode-preview");
    const frame = (await screen.findByTestId("response-preview-html")) as HTMLIFrameElement;
    expect([frame.getAttribute("sandbox"), frame.hasAttribute("srcdoc"), frame.hasAttribute("src"), frame.title]).toEqual(["", false, false, "HTML preview"]);
    await waitFor(() => expect(posted.length).toBeGreaterThan(0));
    expect(posted.at(-1)).toEqual({ action: `${location.origin}/preview`, method: "post", target: frame.name, fields: [["html", page]], connected: true });
    expect(frame.name).not.toBe("");
    // The form goes once it is sent: the document is not kept in the page twice.
    expect(document.querySelectorAll("form")).toHaveLength(0);
    submit.mockRestore();
    expect(screen.queryByTestId("response-find")).toBeNull();
    expect(screen.getByTestId("response-copy")).toBeTruthy();
  });

  describe("images", () => {
    let made: string[];
    let released: string[];
    beforeEach(() => {
      made = [];
      released = [];
      let next = 0;
      URL.createObjectURL = vi.fn((blob: Blob) => {
        const url = `blob:test/${next++}/${blob.type}`;
        made.push(url);
        return url;
      });
      URL.revokeObjectURL = vi.fn((url: string) => void released.push(url));
    });
    afterEach(() => {
      vi.restoreAllMocks();
    });

    it("shows an SVG as an image from a temporary URL, released when the view goes away", async () => {
      const pane = await mountPane();
      const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>';
      const view = pane.show(pane.request.id, doneWith(responseOf({ headers: [{ name: "content-type", value: "image/svg+xml" }], body: svg, finalUrl: "http://127.0.0.1/logo" })));
      const image = (await screen.findByTestId("response-preview-image")) as HTMLImageElement;
      expect([image.getAttribute("src"), image.alt]).toEqual(["blob:test/0/image/svg+xml", "Response preview"]);
      // An image offers only Preview, and neither Find nor Copy.
      expect(screen.getByTestId("response-body-mode").textContent).toBe("Preview");
      expect(screen.queryByTestId("response-copy")).toBeNull();
      expect(screen.queryByTestId("response-find")).toBeNull();
      fireEvent.click(screen.getByTestId("response-save"));
      await waitFor(() => expect(pane.save).toHaveBeenCalledWith("response.svg", expect.any(String)));
      view.unmount();
      expect(released).toEqual(made);
    });

    it("releases the URL of the previous response when a new one arrives", async () => {
      const pane = await mountPane();
      const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0, 1, 2]);
      const headers = [{ name: "content-type", value: "image/png" }];
      const view = pane.show(pane.request.id, doneWith(responseOf({ headers, body: png })));
      await screen.findByTestId("response-preview-image");
      await act(async () => setResponseState(pane.request.id, doneWith(responseOf({ headers, body: png }))));
      await waitFor(() => expect(screen.getByTestId("response-preview-image").getAttribute("src")).toBe("blob:test/1/image/png"));
      expect(released).toEqual(["blob:test/0/image/png"]);
      view.unmount();
      expect(released).toEqual(made);
    });
  });

  it("offers only saving for a binary body that is no image", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf({ headers: [{ name: "content-type", value: "application/octet-stream" }], body: new Uint8Array(1536) })));
    expect((await screen.findByText(/^Binary response/)).textContent).toBe("Binary response (1.5 KB) — preview not supported");
    expect(screen.queryByTestId("response-body-mode")).toBeNull();
    expect(screen.queryByTestId("response-copy")).toBeNull();
    expect(screen.getByTestId("response-save")).toBeTruthy();
  });
});

describe("ResponsePane saving and copying", () => {
  it.each([
    ["saved", async () => true, [["success", "Response saved"]]],
    ["cancelled in the dialog", async () => false, []],
    ["refused by the host", async () => Promise.reject(new Error("Couldn't save the file: Permission denied")), [["danger", "Couldn't save the file: Permission denied"]]],
    ["refused with no error", async () => Promise.reject("nope"), [["danger", "Couldn't save the response"]]],
  ])("tells what became of the body file when %s", async (_case, saveBytes, expected) => {
    const pane = await mountPane({ saveBytes });
    const response = responseOf({ headers: json, body: '{"a":1}', finalUrl: "http://127.0.0.1/files/report.final.pdf" });
    pane.show(pane.request.id, doneWith(response));
    await bodyText();
    fireEvent.click(screen.getByTestId("response-save"));
    await waitFor(() => expect(pane.save).toHaveBeenCalledWith("report.final.pdf", response.bodyBase64));
    await waitFor(() => expect(toasts()).toEqual(expected));
  });

  it.each([
    ["granted", () => Promise.resolve(), [["success", "Copied to clipboard"]]],
    ["refused", () => Promise.reject(new Error("denied")), [["danger", "Could not copy"]]],
  ])("copies the decoded body when the clipboard is %s", async (_case, answer, expected) => {
    const writeText = vi.fn(answer);
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf({ headers: json, body: '{"é":1}' })));
    await bodyText();
    fireEvent.click(screen.getByTestId("response-copy"));
    await waitFor(() => expect(toasts()).toEqual(expected));
    expect(writeText).toHaveBeenCalledWith('{"é":1}');
  });
});

describe("ResponsePane tests", () => {
  it("counts the tests in the tab and filters them", async () => {
    const pane = await mountPane();
    const tests = [test("status is 200", true), test("has id", false, "AssertionError: expected undefined to exist"), test("fast", true)];
    pane.show(pane.request.id, doneWith(responseOf(), { scripts: { tests } }));
    const tab = screen.getByTestId("response-tab-tests");
    expect(tab.textContent).toBe("Test Results (2/3)");
    fireEvent.mouseDown(tab);
    const rows = () =>
      screen.queryAllByTestId(/^test-result-/).map((row) => [row.dataset.testid, row.dataset.passed, row.textContent]);
    expect(rows()).toEqual([
      ["test-result-0", "true", "PASSstatus is 200"],
      ["test-result-1", "false", "FAILhas idAssertionError: expected undefined to exist"],
      ["test-result-2", "true", "PASSfast"],
    ]);
    fireEvent.click(screen.getByTestId("tests-filter-failed"));
    expect(rows()).toEqual([["test-result-0", "false", "FAILhas idAssertionError: expected undefined to exist"]]);
    fireEvent.click(screen.getByTestId("tests-filter-passed"));
    expect(rows().map((row) => row[2])).toEqual(["PASSstatus is 200", "PASSfast"]);
  });

  it("shows a post-response script error with no tests, and falls back to the body when the next response has none", async () => {
    const pane = await mountPane();
    const error = { phase: "post" as const, message: "boom is not defined", scriptName: "List items" };
    pane.show(pane.request.id, doneWith(responseOf({ headers: json, body: "{}" }), { scripts: { tests: [], error } }));
    const tab = screen.getByTestId("response-tab-tests");
    expect(tab.textContent).toBe("Test Results");
    fireEvent.mouseDown(tab);
    expect(screen.getByTestId("post-script-error").textContent).toBe("Error in post-response scriptList items: boom is not defined");
    expect(screen.getByTestId("response-tests").textContent).toContain("No tests ran. Add them in the request's Scripts tab with vn.test().");
    await act(async () => setResponseState(pane.request.id, doneWith(responseOf({ headers: json, body: "{}" }))));
    expect(screen.queryByTestId("response-tab-tests")).toBeNull();
    expect(await bodyText()).toBe("{}");
  });
});

describe("ResponsePane save as example", () => {
  it("saves the response under the request with the editor's current request, and opens it", async () => {
    const pane = await mountPane();
    const response = responseOf({ status: 201, statusText: "Created", headers: json, body: '{"id":7}', timings: { totalMs: 41.6, ttfbMs: 30 } });
    pane.show(pane.request.id, doneWith(response));
    fireEvent.click(screen.getByTestId("response-save-example"));
    const example = pane.engine.children(pane.request.id).find((item) => item.type === "example")!;
    expect(example.payload).toMatchObject({
      name: "List items – 201",
      request: { method: "GET", url: "http://127.0.0.1/items" },
      response: { status: 201, statusText: "Created", headers: [{ key: "content-type", value: "application/json" }], body: '{"id":7}', bodyEncoding: "utf8", responseTimeMs: 42 },
    });
    expect(tabsStore.getState().byWorkspace[WORKSPACE_ID]).toMatchObject({ userId: USER_ID, active: example.id });
    await waitFor(() => expect(toasts()).toEqual([["success", "Example saved"]]));
  });

  it("refuses a body over the example limit and creates nothing", async () => {
    const pane = await mountPane();
    pane.show(pane.request.id, doneWith(responseOf({ headers: [{ name: "content-type", value: "text/plain" }], body: "x".repeat(2_000_001) })));
    fireEvent.click(screen.getByTestId("response-save-example"));
    expect(pane.engine.children(pane.request.id)).toEqual([]);
    await waitFor(() => expect(toasts()).toEqual([["warning", "This response is too large to save as an example (2 MB max)."]]));
  });

  it("is not offered on a draft tab or to a viewer", async () => {
    const drafts = await mountPane();
    const view = drafts.show("draft:0190dddd-0000-7000-8000-000000000004", doneWith(responseOf()));
    expect(screen.queryByTestId("response-save-example")).toBeNull();
    view.unmount();
    const viewer = await mountPane({ role: "viewer" });
    viewer.show(viewer.request.id, doneWith(responseOf()));
    expect(screen.queryByTestId("response-status")).toBeTruthy();
    expect(screen.queryByTestId("response-save-example")).toBeNull();
  });
});
