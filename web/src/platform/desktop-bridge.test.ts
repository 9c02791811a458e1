import { describe, expect, it } from "vitest";
import { FakeHost, installFakeHost } from "../test/fake-host";
import { createDesktopBridge } from "./desktop-bridge";
import type { PlatformBridge } from "./platform-bridge";
import type { HttpRequestSpec } from "@velorn/shared";

const spec: HttpRequestSpec = {
  requestId: "r-1",
  method: "GET",
  url: "https://example.test/",
  headers: [],
  body: { kind: "none" },
  timeoutMs: 30_000,
  followRedirects: true,
  maxRedirects: 10,
  verifySsl: true,
};
const sendResult = { ok: true, response: { status: 200 } };
const appInfo = { version: "0.11.4", platform: "linux", deviceName: "desk", updatesEnabled: false };
const picked = { path: "/home/me/a.bin", name: "a.bin", size: 3 };

interface MappingCase {
  operation: string;
  call: (bridge: PlatformBridge) => Promise<unknown>;
  command: string;
  args: Record<string, unknown>;
  hostAnswer: unknown;
  expected: unknown;
}

const cases: MappingCase[] = [
  { operation: "http.send", call: (b) => b.http.send(spec), command: "http_send", args: { spec }, hostAnswer: sendResult, expected: sendResult },
  { operation: "http.cancel", call: (b) => b.http.cancel("r-1"), command: "http_cancel", args: { requestId: "r-1" }, hostAnswer: null, expected: undefined },
  { operation: "secureStore.get", call: (b) => b.secureStore.get("vn.deviceId"), command: "secure_store_get", args: { key: "vn.deviceId" }, hostAnswer: "dev-1", expected: "dev-1" },
  { operation: "secureStore.get (absent)", call: (b) => b.secureStore.get("vn.other"), command: "secure_store_get", args: { key: "vn.other" }, hostAnswer: null, expected: null },
  { operation: "secureStore.set", call: (b) => b.secureStore.set("k", "v"), command: "secure_store_set", args: { key: "k", value: "v" }, hostAnswer: null, expected: undefined },
  { operation: "secureStore.delete", call: (b) => b.secureStore.delete("k"), command: "secure_store_delete", args: { key: "k" }, hostAnswer: null, expected: undefined },
  { operation: "app.info", call: (b) => b.app.info(), command: "app_info", args: {}, hostAnswer: appInfo, expected: appInfo },
  { operation: "files.saveText", call: (b) => b.files.saveText("a.txt", "hello"), command: "save_text_file", args: { defaultName: "a.txt", contents: "hello" }, hostAnswer: true, expected: true },
  { operation: "files.saveBytes", call: (b) => b.files.saveBytes("a.bin", "AAE="), command: "save_bytes_file", args: { defaultName: "a.bin", base64: "AAE=" }, hostAnswer: false, expected: false },
  { operation: "files.pickFile", call: (b) => b.files.pickFile("row-1"), command: "pick_file", args: { rowId: "row-1" }, hostAnswer: picked, expected: picked },
  { operation: "files.pickFile (cancelled)", call: (b) => b.files.pickFile("row-1"), command: "pick_file", args: { rowId: "row-1" }, hostAnswer: null, expected: null },
  {
    operation: "files.exists",
    call: (b) => b.files.exists([{ path: "/a", rowId: "r1" }, { path: "/b", rowId: "r2" }]),
    command: "files_exist",
    args: { paths: ["/a", "/b"], rowIds: ["r1", "r2"] },
    hostAnswer: [true, false],
    expected: [true, false],
  },
  {
    operation: "files.carry",
    call: (b) => b.files.carry([{ path: "/a", from: "r1", to: "r2" }]),
    command: "carry_file_approvals",
    args: { paths: ["/a"], fromRowIds: ["r1"], toRowIds: ["r2"] },
    hostAnswer: null,
    expected: undefined,
  },
  { operation: "browser.open", call: (b) => b.browser.open("https://example.test/x"), command: "plugin:opener|open_url", args: { url: "https://example.test/x" }, hostAnswer: null, expected: undefined },
];

describe("desktop bridge", () => {
  it.each(cases)("$operation calls $command", async ({ call, command, args, hostAnswer, expected }) => {
    const host = installFakeHost().answer(command, () => hostAnswer);
    await expect(call(createDesktopBridge())).resolves.toEqual(expected);
    expect(host.calls).toEqual([{ command, args }]);
  });

  it("shows and then focuses the main window", async () => {
    const host = installFakeHost()
      .answer("plugin:window|show", () => null)
      .answer("plugin:window|set_focus", () => null);
    await createDesktopBridge().window.showMain();
    expect(host.calls).toEqual([
      { command: "plugin:window|show", args: { label: "main" } },
      { command: "plugin:window|set_focus", args: { label: "main" } },
    ]);
  });

  it("rejects with the host's own error text", async () => {
    installFakeHost(new FakeHost()).answer("plugin:opener|open_url", () => {
      throw "Command plugin:opener|open_url not allowed by ACL";
    });
    await expect(createDesktopBridge().browser.open("http://example.test/")).rejects.toBe(
      "Command plugin:opener|open_url not allowed by ACL",
    );
  });

  it("reports the desktop's capabilities", () => {
    installFakeHost();
    expect(createDesktopBridge().capabilities).toEqual({
      webApp: false,
      canDisableSsl: true,
      canControlRedirects: true,
      canSetForbiddenHeaders: true,
      readsAllResponseHeaders: true,
      canReadFilePaths: true,
    });
  });

  it("fails plainly when the page runs without the host", async () => {
    delete window.__VELORN_IPC__;
    await expect(createDesktopBridge().app.info()).rejects.toThrow("The native host bridge is not available in this page");
  });
});
