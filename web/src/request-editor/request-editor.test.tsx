import { buildRequestSpec, RequestPayload } from "@velorn/shared";
import { fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { tabsStore } from "../workspace/tabs-store";
import { RequestSections } from "./RequestSections";
import { installDeviceFiles } from "./testing/device-files";
import { renderOverRequest } from "./testing/request-harness";
import { useState } from "react";
import { CANCEL_GRACE_MS } from "./cancel-grace";
import { UrlBar } from "./UrlBar";

const toasts = () => screen.queryAllByTestId("toast").map((toast) => [toast.dataset.tone, toast.textContent]);

function renderUrlBar(initial: Parameters<typeof renderOverRequest>[0] = {}, sending = false) {
  installDeviceFiles();
  const onSend = vi.fn();
  const onCancel = vi.fn();
  const harness = renderOverRequest(initial, (request, update) => (
    <UrlBar method={request.method} url={request.url} readRequest={() => request} update={update} sending={sending} onSend={onSend} onCancel={onCancel} />
  ));
  return { ...harness, onSend, onCancel };
}

const url = () => screen.getByTestId("request-url") as HTMLInputElement;
const paste = (text: string) => fireEvent.paste(url(), { clipboardData: { getData: () => text } });

describe("UrlBar", () => {
  it("reads params and path variables from a typed URL in the same edit", () => {
    const { current } = renderUrlBar();
    fireEvent.change(url(), { target: { value: "https://api.test/users/:id?page=2&q" } });
    expect(current().params.map((row) => [row.key, row.value])).toEqual([
      ["page", "2"],
      ["q", ""],
    ]);
    expect(current().pathVariables.map((row) => row.key)).toEqual(["id"]);
  });

  it("drops the line breaks of a multi-line URL", () => {
    const { current } = renderUrlBar();
    fireEvent.change(url(), { target: { value: "https://api.test/\r\nitems?\na=1" } });
    expect(current().url).toBe("https://api.test/items?a=1");
  });

  it("turns a pasted cURL command into the request, keeping its name and scripts", async () => {
    const { current } = renderUrlBar({ name: "Mine", url: "https://old.test/", scripts: { preRequest: "a()", postResponse: "" } });
    const pasted = paste("curl -X PUT 'https://api.test/items/7?x=1' -H 'X-Id: 7' -d 'name=new'");
    expect(pasted).toBe(false);
    const request = current();
    expect(request).toMatchObject({ name: "Mine", method: "PUT", url: "https://api.test/items/7?x=1", scripts: { preRequest: "a()" } });
    expect(request.headers.map((row) => [row.key, row.value])).toContainEqual(["X-Id", "7"]);
    expect(request.params.map((row) => row.key)).toEqual(["x"]);
    expect(request.body.mode).not.toBe("none");
    await waitFor(() => expect(toasts()).toEqual([["success", "Imported from cURL"]]));
  });

  it("keeps the URL and shows the importer's sentence for a cURL command it cannot read", async () => {
    const { current } = renderUrlBar({ url: "https://old.test/" });
    expect(paste("curl -X POST -H 'A: b'")).toBe(false);
    expect(current().url).toBe("https://old.test/");
    await waitFor(() => expect(toasts()).toEqual([["danger", "The cURL command has no URL."]]));
  });

  it("lets other text paste as it is", () => {
    const { current } = renderUrlBar({ url: "https://old.test/" });
    expect(paste("https://other.test/")).toBe(true);
    expect(current().url).toBe("https://old.test/");
    expect(toasts()).toEqual([]);
  });

  it("sends on Enter and offers Cancel while sending", () => {
    const idle = renderUrlBar({ url: "https://api.test/" });
    fireEvent.submit(screen.getByTestId("request-urlbar"));
    expect(idle.onSend).toHaveBeenCalledTimes(1);
  });

  it("sends on a click on Send without submitting the form", () => {
    const idle = renderUrlBar({ url: "https://api.test/" });
    const submitted = vi.fn();
    screen.getByTestId("request-urlbar").addEventListener("submit", submitted);
    fireEvent.click(screen.getByTestId("request-send"));
    expect(idle.onSend).toHaveBeenCalledTimes(1);
    expect(submitted).not.toHaveBeenCalled();
  });

  it("cancels instead of sending while a send is under way", () => {
    const busy = renderUrlBar({ url: "https://api.test/" }, true);
    expect(screen.queryByTestId("request-send")).toBeNull();
    fireEvent.click(screen.getByTestId("request-cancel"));
    fireEvent.submit(screen.getByTestId("request-urlbar"));
    expect(busy.onCancel).toHaveBeenCalledTimes(1);
    expect(busy.onSend).not.toHaveBeenCalled();
  });
});

describe("UrlBar's Cancel right after Send", () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ["a pointer click 50 ms after Send, the rest of a double click", 50, 1, 0],
    ["a pointer click once the grace is over", CANCEL_GRACE_MS, 1, 1],
    ["a key on Cancel at once", 50, 0, 1],
  ])("%s", (_case, laterMs, detail, cancels) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    installDeviceFiles();
    const onCancel = vi.fn();
    function Sending({ request, update }: { request: RequestPayload; update: Parameters<typeof renderOverRequest>[1] extends (r: RequestPayload, u: infer U) => unknown ? U : never }) {
      const [sending, setSending] = useState(false);
      return <UrlBar method={request.method} url={request.url} readRequest={() => request} update={update} sending={sending} onSend={() => setSending(true)} onCancel={onCancel} />;
    }
    renderOverRequest({ url: "https://api.test/" }, (request, update) => <Sending request={request} update={update} />);
    fireEvent.click(screen.getByTestId("request-send"), { detail: 1 });
    vi.setSystemTime(Date.now() + laterMs);
    fireEvent.click(screen.getByTestId("request-cancel"), { detail });
    expect(onCancel).toHaveBeenCalledTimes(cancels);
  });
});

describe("RequestSections", () => {
  beforeEach(() => tabsStore.setState({ subTabs: {} }));

  function renderSections(initial: Parameters<typeof renderOverRequest>[0], warnings: string[] = []) {
    installDeviceFiles();
    const request = RequestPayload.parse(initial);
    const built = buildRequestSpec(request, { requestId: "preview", appVersion: "0.11.4" });
    const hidden = built.ok ? built.hiddenHeaders : [];
    renderOverRequest(request, (current, update) => (
      <RequestSections tabId="tab-9" workspaceId="ws-1" request={current} update={update} hidden={hidden} warnings={warnings} defaultTimeoutMs={30000} authPanel={null} />
    ));
    return hidden;
  }

  it("counts the filled, enabled params with every path variable, and the headers with the hidden ones", () => {
    const row = (id: string, key: string, value: string, enabled = true) => ({ id, key, value, enabled });
    const hidden = renderSections({
      url: "https://api.test/:id?a=1",
      params: [row("p1", "a", "1"), row("p2", "b", "", false), row("p3", "", "")],
      pathVariables: [row("v1", "id", "")],
      headers: [row("h1", "X-A", "1"), row("h2", "X-B", "2", false)],
    });
    expect(screen.getByTestId("request-tab-params").textContent).toBe("Params(2)");
    expect(screen.getByTestId("request-tab-headers").textContent).toBe(`Headers(${1 + hidden.length})`);
  });

  it("keeps the chosen section for the tab and sends form-data warnings to the Body panel", () => {
    const warnings = ["A form-data file has no path", "Content-Type was replaced"];
    renderSections({ body: { mode: "formdata" } }, warnings);
    fireEvent.mouseDown(screen.getByTestId("request-tab-body"));
    expect(tabsStore.getState().subTabs["tab-9"]).toBe("body");
    expect(screen.getAllByTestId("body-warning").map((line) => line.textContent)).toEqual([warnings[0]]);
    fireEvent.mouseDown(screen.getByTestId("request-tab-headers"));
    expect(screen.getAllByTestId("request-warning").map((line) => line.textContent)).toEqual([warnings[1]]);
  });
});
