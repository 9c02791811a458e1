import { BodyDefinition, buildRequestSpec, fileRowKey, RequestPayload, type FormDataRow } from "@velorn/shared";
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installDeviceFiles } from "../testing/device-files";
import { renderOverRequest } from "../testing/request-harness";
import { withParams, withUrl } from "../url-edits";
import { BodyPanel } from "./BodyPanel";
import { FormDataTable } from "./FormDataTable";
import { HeadersPanel } from "./HeadersPanel";
import { ParamsPanel } from "./ParamsPanel";
import { RequestSettingsPanel } from "./RequestSettingsPanel";

const input = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;
const type = (testId: string, value: string) => fireEvent.change(input(testId), { target: { value } });

function renderParams(url: string) {
  return renderOverRequest(withUrl(RequestPayload.parse({}), url), (request, update) => (
    <ParamsPanel request={request} update={update} setParams={(rows) => update((current) => withParams(current, rows))} />
  ));
}

describe("ParamsPanel", () => {
  it("reads params and path variables from the URL and writes edited params back into its query", () => {
    const harness = renderParams("https://api.test/users/:id?page=2&q");
    expect(harness.current().params.map((row) => [row.key, row.value])).toEqual([
      ["page", "2"],
      ["q", ""],
    ]);
    expect(input("pathvars-key-0").value).toBe("id");

    type("params-value-0", "3");
    expect(harness.current().url).toBe("https://api.test/users/:id?page=3&q");
    type("params-key-2", "sort");
    expect(harness.current().url).toBe("https://api.test/users/:id?page=3&q&sort");
    fireEvent.click(screen.getByTestId("params-enabled-1"));
    expect(harness.current().url).toBe("https://api.test/users/:id?page=3&sort");
  });

  it("stores path variable values without touching the URL, and offers no new or deleted path variables", () => {
    const harness = renderParams("https://api.test/users/:id/posts/:postId");
    type("pathvars-value-1", "{{post}}");
    expect(harness.current().pathVariables.map((row) => [row.key, row.value])).toEqual([
      ["id", ""],
      ["postId", "{{post}}"],
    ]);
    expect(harness.current().url).toBe("https://api.test/users/:id/posts/:postId");
    expect(input("pathvars-key-0").readOnly).toBe(true);
    expect(screen.queryByTestId("pathvars-delete-0")).toBeNull();
    expect(screen.queryByTestId("pathvars-row-2")).toBeNull();
  });

  it("marks an empty path variable, which is sent as an empty segment, until it has a value", () => {
    renderParams("https://api.test/pets/:petId?q");
    const marked = (testId: string) => [input(testId).getAttribute("aria-invalid"), input(testId).placeholder, input(testId).classList.contains("vn-kv__input--missing")];
    expect(marked("pathvars-value-0")).toEqual(["true", "No value", true]);
    // A query param without a value is sent as a bare name: nothing is missing there.
    expect(marked("params-value-0")).toEqual([null, "Value", false]);
    type("pathvars-value-0", "7");
    expect(marked("pathvars-value-0")).toEqual([null, "Value", false]);
  });

  it("shows no path variables section for a URL without :segments", () => {
    renderParams("https://api.test/users?x=1");
    expect(screen.queryByText("Path Variables")).toBeNull();
  });

  it("rewrites the URL from a bulk edit", () => {
    const harness = renderParams("https://api.test/items?a=1");
    fireEvent.click(screen.getByTestId("params-bulk-toggle"));
    fireEvent.change(screen.getByTestId("params-bulk"), { target: { value: "a:1\n//b:2\nc:three" } });
    expect(harness.current().url).toBe("https://api.test/items?a=1&c=three");
    expect(harness.current().params.map((row) => [row.key, row.enabled])).toEqual([
      ["a", true],
      ["b", false],
      ["c", true],
    ]);
  });
});

describe("HeadersPanel", () => {
  function renderHeaders(initial: Parameters<typeof renderOverRequest>[0]) {
    installDeviceFiles();
    const request = RequestPayload.parse(initial);
    const built = buildRequestSpec(request, { requestId: "preview", appVersion: "0.11.4" });
    const hidden = built.ok ? built.hiddenHeaders : [];
    renderOverRequest(request, (current, update) => <HeadersPanel request={current} update={update} hidden={hidden} warnings={[]} />);
    return hidden;
  }

  it.each([
    ["basic auth", { auth: { type: "basic" as const, username: "ann", password: "pw" } }, "authorization"],
    ["bearer auth", { auth: { type: "bearer" as const, token: "t0k" } }, "authorization"],
    ["a raw JSON body", { method: "POST" as const, body: { mode: "raw" as const, raw: "{}", rawLanguage: "json" as const } }, "content-type"],
    ["a url-encoded body", { method: "POST" as const, body: { mode: "urlencoded" as const, urlencoded: [{ id: "u1", key: "a", value: "1" }] } }, "content-type"],
  ])("lists the hidden headers that %s adds, collapsed until asked", (_case, initial, name) => {
    const hidden = renderHeaders({ url: "https://api.test/", ...initial });
    const toggle = screen.getByTestId("headers-hidden-toggle");
    expect(toggle.textContent).toBe(`${hidden.length} hidden`);
    expect(screen.queryByTestId("headers-hidden")).toBeNull();

    fireEvent.click(toggle);
    expect(toggle.textContent).toBe("Hide auto-generated headers");
    const rows = within(screen.getByTestId("headers-hidden")).getAllByRole("row");
    expect(rows.map((row) => row.dataset.testid)).toEqual(hidden.map((header) => `headers-hidden-${header.name.toLowerCase()}`));
    const row = screen.getByTestId(`headers-hidden-${name}`);
    const header = hidden.find((entry) => entry.name.toLowerCase() === name)!;
    expect(row.textContent).toContain(header.value);
  });

  it("counts 0 hidden headers when the preview build failed", () => {
    const hidden = renderHeaders({ url: "not a url {{nowhere}}" });
    expect(hidden).toEqual([]);
    expect(screen.getByTestId("headers-hidden-toggle").textContent).toBe("0 hidden");
  });

  it("adds a header through the trailing row and shows the warnings it is given", () => {
    installDeviceFiles();
    const harness = renderOverRequest({}, (request, update) => (
      <HeadersPanel request={request} update={update} hidden={[]} warnings={["Content-Type was replaced"]} />
    ));
    type("headers-key-0", "X-Trace");
    expect(harness.current().headers.map((row) => row.key)).toEqual(["X-Trace"]);
    expect(screen.getByTestId("request-warning").textContent).toContain("Content-Type was replaced");
    // The desktop host sends every header, so it never warns about ones a browser drops.
    type("headers-key-1", "Cookie");
    expect(screen.queryByTestId("headers-browser-dropped")).toBeNull();
  });
});

function renderBody(body: Partial<RequestPayload["body"]>, warnings: string[] = []) {
  return renderOverRequest({ body: BodyDefinition.parse(body) }, (request, update) => (
    <BodyPanel tabId="tab-1" workspaceId="ws-1" request={request} update={update} warnings={warnings} />
  ));
}

const chooseMode = (mode: string) => fireEvent.click(screen.getByTestId(`body-mode-${mode}`));
const toasts = () => screen.queryAllByTestId("toast").map((toast) => [toast.dataset.tone, toast.textContent]);

describe("BodyPanel", () => {
  it("keeps what was typed in every mode while the user switches between them", async () => {
    installDeviceFiles();
    const harness = renderBody({ mode: "raw", raw: '{"kept":true}' });
    chooseMode("urlencoded");
    type("urlencoded-key-0", "field");
    chooseMode("formdata");
    type("formdata-key-0", "part");
    chooseMode("none");
    expect(screen.getByText("This request does not have a body")).toBeTruthy();
    chooseMode("raw");

    const { body } = harness.current();
    expect(body.mode).toBe("raw");
    expect(body.raw).toBe('{"kept":true}');
    expect(body.urlencoded.map((row) => row.key)).toEqual(["field"]);
    expect(body.formdata.map((row) => row.key)).toEqual(["part"]);
    expect(screen.getByTestId("body-raw-editor").textContent).toContain('{"kept":true}');
    chooseMode("urlencoded");
    expect(input("urlencoded-key-0").value).toBe("field");
  });

  it.each([
    ["JSON", "json" as const, '{"a":[1,2]}', '{\n  "a": [\n    1,\n    2\n  ]\n}'],
    ["XML", "xml" as const, "<root><item>short</item></root>", "<root>\n  <item>short</item>\n</root>"],
  ])("beautifies %s in place", (_case, rawLanguage, raw, formatted) => {
    installDeviceFiles();
    const harness = renderBody({ mode: "raw", raw, rawLanguage });
    fireEvent.click(screen.getByTestId("body-beautify"));
    expect(harness.current().body.raw).toBe(formatted);
    expect(toasts()).toEqual([]);
  });

  it.each([
    ["json" as const, "{nope", "Body is not valid JSON"],
    ["xml" as const, "root <a/>", "Body is not valid XML"],
    ["json" as const, "[".repeat(13_000) + "]".repeat(13_000), "This body is too large or too deeply nested to format."],
    ["json" as const, "[".repeat(200_000) + "]".repeat(200_000), "This body is too large or too deeply nested to format."],
    ["xml" as const, "<a>".repeat(20_000) + "</a>".repeat(20_000), "This body is too large or too deeply nested to format."],
  ])("warns and leaves %s text that cannot be beautified", async (rawLanguage, raw, message) => {
    installDeviceFiles();
    const harness = renderBody({ mode: "raw", raw, rawLanguage });
    fireEvent.click(screen.getByTestId("body-beautify"));
    expect(harness.current().body.raw).toBe(raw);
    await waitFor(() => expect(toasts()).toEqual([["warning", message]]));
  });

  it("offers Beautify only for JSON and XML", () => {
    installDeviceFiles();
    renderBody({ mode: "raw", raw: "plain", rawLanguage: "text" });
    expect(screen.queryByTestId("body-beautify")).toBeNull();
  });

  it("marks a binary file this device does not have, and clears the mark once the file is picked here", async () => {
    const files = installDeviceFiles({ nextPick: "/home/ann/upload.bin" });
    const harness = renderBody({ mode: "binary", binary: { filePath: "C:\\synced\\upload.bin" } });
    await waitFor(() => expect(screen.getByTestId("body-binary-file").textContent).toBe("upload.bin — Pick this file again for this request"));
    expect(screen.getByTestId("body-binary-select").textContent).toBe("Change file");

    fireEvent.click(screen.getByTestId("body-binary-select"));
    await waitFor(() => expect(harness.current().body.binary.filePath).toBe("/home/ann/upload.bin"));
    await waitFor(() => expect(screen.getByTestId("body-binary-file").textContent).toBe("upload.bin"));
    expect(files.existsCalls()).toEqual([["C:\\synced\\upload.bin"], ["/home/ann/upload.bin"]]);
  });

  it("clears the mark when the very file that was marked is picked again", async () => {
    const files = installDeviceFiles({ nextPick: "/home/ann/upload.bin" });
    renderBody({ mode: "binary", binary: { filePath: "/home/ann/upload.bin" } });
    await waitFor(() => expect(screen.getByTestId("body-binary-file").textContent).toBe("upload.bin — Pick this file again for this request"));

    fireEvent.click(screen.getByTestId("body-binary-select"));
    await waitFor(() => expect(screen.getByTestId("body-binary-file").textContent).toBe("upload.bin"));
    expect(files.existsCalls()).toEqual([["/home/ann/upload.bin"], ["/home/ann/upload.bin"]]);
  });

  it("changes nothing when the file dialog is cancelled, and says so when it cannot open", async () => {
    installDeviceFiles({ nextPick: null });
    const harness = renderBody({ mode: "binary" });
    expect(screen.getByText("No file selected")).toBeTruthy();
    fireEvent.click(screen.getByTestId("body-binary-select"));
    await act(async () => {});
    expect(harness.current().body.binary.filePath).toBeNull();

    installDeviceFiles({ pickFails: true });
    fireEvent.click(screen.getByTestId("body-binary-select"));
    await waitFor(() => expect(toasts()).toEqual([["danger", "Couldn't open the file picker"]]));
    expect(harness.current().body.binary.filePath).toBeNull();
  });
});

const formRow = (id: string, patch: Partial<FormDataRow>): FormDataRow => ({
  id,
  key: id,
  value: "",
  description: "",
  enabled: true,
  kind: "text",
  filePath: null,
  contentType: "",
  ...patch,
});

const OWNER = { workspaceId: "ws-1", requestId: "req-1" };

function renderFormData(rows: FormDataRow[], fileOwner = OWNER) {
  let next = 1;
  const harness = renderOverRequest({ body: BodyDefinition.parse({ mode: "formdata", formdata: rows }) }, (request, update) => (
    <FormDataTable
      rows={request.body.formdata}
      fileOwner={fileOwner}
      makeId={() => `new-${next++}`}
      onChange={(formdata) => update((current) => ({ ...current, body: { ...current.body, formdata } }))}
    />
  ));
  return () => harness.current().body.formdata;
}

describe("FormDataTable", () => {
  it("marks a file row picked on another device and clears the mark when the file is picked again", async () => {
    installDeviceFiles({ nextPick: "/home/ann/photo.png" });
    const rows = renderFormData([formRow("f", { kind: "file", filePath: "/elsewhere/photo.png" }), formRow("t", { value: "plain" })]);
    await waitFor(() => expect(screen.getByTestId("formdata-missing-0").textContent).toBe("Pick this file again for this request"));
    expect(screen.getByTestId("formdata-file-0").getAttribute("title")).toBe("/elsewhere/photo.png");

    fireEvent.click(screen.getByRole("button", { name: "Remove file" }));
    expect(rows()[0]!.filePath).toBeNull();
    fireEvent.click(screen.getByTestId("formdata-select-0"));
    await waitFor(() => expect(rows()[0]).toMatchObject({ filePath: "/home/ann/photo.png", value: "" }));
    await waitFor(() => expect(screen.queryByTestId("formdata-missing-0")).toBeNull());
    expect(screen.getByTestId("formdata-file-0").textContent).toBe("photo.png");
  });

  it("marks a path picked here for another row, or for the same row of another request, until it is picked for this row", async () => {
    const files = installDeviceFiles({ nextPick: "/home/ann/photo.png" });
    // Ann picked the photo for row "mine" of her request; another member's request names the same
    // path in row "theirs", and a forged copy names it in a row with her row's very id.
    files.approve("/home/ann/photo.png", fileRowKey(OWNER, "mine"));
    const rows = renderFormData([formRow("mine", { kind: "file", filePath: "/home/ann/photo.png" }), formRow("theirs", { kind: "file", filePath: "/home/ann/photo.png" })]);
    await waitFor(() => expect(screen.getByTestId("formdata-missing-1").textContent).toBe("Pick this file again for this request"));
    expect(screen.queryByTestId("formdata-missing-0")).toBeNull();
    cleanup();
    renderFormData([formRow("mine", { kind: "file", filePath: "/home/ann/photo.png" })], { workspaceId: "ws-1", requestId: "someone-elses" });
    await waitFor(() => expect(screen.getByTestId("formdata-missing-0")).toBeTruthy());
    cleanup();

    const again = renderFormData([formRow("mine", { kind: "file", filePath: "/home/ann/photo.png" }), formRow("theirs", { kind: "file", filePath: "/home/ann/photo.png" })]);
    await waitFor(() => expect(screen.getByTestId("formdata-missing-1")).toBeTruthy());
    fireEvent.click(screen.getAllByRole("button", { name: "Remove file" })[1]!);
    fireEvent.click(screen.getByTestId("formdata-select-1"));
    await waitFor(() => expect(again()[1]!.filePath).toBe("/home/ann/photo.png"));
    await waitFor(() => expect(screen.queryByTestId("formdata-missing-1")).toBeNull());
    expect(files.host.calls.filter((call) => call.command === "pick_file").map((call) => call.args)).toEqual([{ rowId: fileRowKey(OWNER, "theirs") }]);
  });

  it.each([
    ["File to Text", formRow("a", { kind: "file", filePath: "/home/ann/a.txt" }), "text"],
    ["Text to File", formRow("a", { value: "typed" }), "file"],
  ])("clears the path and value when a row changes from %s", (_case, row, kind) => {
    installDeviceFiles();
    const rows = renderFormData([row]);
    fireEvent.keyDown(screen.getByTestId("formdata-kind-0"), { key: "Enter" });
    fireEvent.keyDown(screen.getByTestId(`formdata-kind-0-${kind}`), { key: "Enter" });
    expect(rows()[0]).toMatchObject({ kind, filePath: null, value: "" });
  });

  it("appends a text row from the trailing line and keeps typing in it", () => {
    installDeviceFiles();
    const rows = renderFormData([]);
    type("formdata-value-0", "v");
    expect(rows()).toEqual([formRow("new-1", { key: "", value: "v" })]);
    expect(document.activeElement).toBe(input("formdata-value-0"));
    fireEvent.click(screen.getByTestId("formdata-delete-0"));
    expect(rows()).toEqual([]);
  });

  it.each([
    ["no row sets one", [formRow("a", {})], false],
    ["a row sets one", [formRow("a", {}), formRow("b", { contentType: "application/json" })], true],
  ])("starts with the Content-Type column shown when %s", (_case, initial, shown) => {
    installDeviceFiles();
    renderFormData(initial);
    const toggle = screen.getByTestId("formdata-columns");
    expect(toggle.textContent).toBe(shown ? "⋯ Hide Content-Type" : "⋯ Columns");
    expect(screen.queryByTestId("formdata-ctype-0") !== null).toBe(shown);
    fireEvent.click(toggle);
    expect(screen.queryByTestId("formdata-ctype-0") !== null).toBe(!shown);
  });
});

describe("RequestSettingsPanel", () => {
  function renderSettings() {
    installDeviceFiles();
    const harness = renderOverRequest({}, (request, update) => <RequestSettingsPanel request={request} update={update} defaultTimeoutMs={30000} />);
    return () => harness.current().settings;
  }

  it.each([
    ["7.6", 8],
    ["99", 50],
    ["-3", 0],
    ["", 0],
  ])("stores the redirect limit typed as %j as %d", (typed, stored) => {
    const settings = renderSettings();
    type("settings-max-redirects", typed);
    expect(settings().maxRedirects).toBe(stored);
  });

  it.each([
    ["0", null],
    ["1234.4", 1234],
    ["900000", 600000],
    ["", null],
  ])("stores the time-out typed as %j as %j", (typed, stored) => {
    const settings = renderSettings();
    type("settings-timeout", "5000");
    type("settings-timeout", typed);
    expect(settings().timeoutMs).toBe(typed === "0" ? 5000 : stored);
  });

  it("shows the app default while the time-out is empty and marks switches that are on as the default", () => {
    const settings = renderSettings();
    expect(input("settings-timeout").placeholder).toBe("30000");
    expect(screen.getByText(/Leave empty to use the app default \(30000 ms\)\./)).toBeTruthy();
    const followDescription = () => document.getElementById(screen.getByTestId("settings-follow-redirects").getAttribute("aria-describedby")!)!.textContent;
    expect(followDescription()).toBe("Follow HTTP 3xx responses as redirects. (default)");
    fireEvent.click(screen.getByTestId("settings-follow-redirects"));
    expect(settings().followRedirects).toBe(false);
    expect(followDescription()).toBe("Follow HTTP 3xx responses as redirects.");
    // Following off leaves the limit editable, so it is ready when following is switched back on.
    expect(input("settings-max-redirects").disabled).toBe(false);
  });
});

describe("the panels on a host with fewer powers", () => {
  const WEB_HOST = { webApp: true, canSetForbiddenHeaders: false, canReadFilePaths: false, canControlRedirects: false, canDisableSsl: false };

  it("names the enabled headers a browser would drop", () => {
    installDeviceFiles();
    const row = (id: string, key: string, enabled = true) => ({ id, key, value: "v", enabled });
    renderOverRequest(
      { headers: [row("a", " Cookie "), row("b", "X-Fine"), row("c", "Sec-Fetch-Mode"), row("d", "Host", false), row("e", "proxy-authorization")] },
      (request, update) => <HeadersPanel request={request} update={update} hidden={[]} warnings={[]} />,
      WEB_HOST,
    );
    expect(screen.getByTestId("headers-browser-dropped").textContent).toBe("Your browser won’t send Cookie, Sec-Fetch-Mode, proxy-authorization. The desktop app can.");
  });

  it("explains that files cannot be attached instead of opening a dialog", async () => {
    const files = installDeviceFiles({ nextPick: "/home/ann/a.bin" });
    const harness = renderOverRequest(
      { body: BodyDefinition.parse({ mode: "binary" }) },
      (request, update) => <BodyPanel tabId="t" workspaceId="ws-1" request={request} update={update} warnings={[]} />,
      WEB_HOST,
    );
    fireEvent.click(screen.getByTestId("body-binary-select"));
    await waitFor(() => expect(toasts()).toEqual([["info", "The web app can’t attach files from your computer. Use the desktop app."]]));
    expect(files.host.commands()).not.toContain("pick_file");
    expect(harness.current().body.binary.filePath).toBeNull();
  });

  it("shows redirects and certificate checks on and fixed, with the redirect limit locked", () => {
    installDeviceFiles();
    renderOverRequest(
      { settings: { followRedirects: false, verifySsl: false } },
      (request, update) => <RequestSettingsPanel request={request} update={update} defaultTimeoutMs={30000} />,
      WEB_HOST,
    );
    for (const testId of ["settings-follow-redirects", "settings-verify-ssl"]) {
      const control = screen.getByTestId(testId) as HTMLButtonElement;
      expect([control.getAttribute("aria-checked"), control.disabled]).toEqual(["true", true]);
      expect(document.getElementById(control.getAttribute("aria-describedby")!)!.textContent).toMatch(/ \(default\) Always on in the web app: the browser decides\.$/);
    }
    expect(input("settings-max-redirects").disabled).toBe(true);
    expect(input("settings-timeout").disabled).toBe(false);
  });
});
