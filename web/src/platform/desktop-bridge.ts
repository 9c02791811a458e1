import { listenForDeepLinks } from "./deep-links";
import { DESKTOP_CAPABILITIES } from "./host-capabilities";
import type { AppInfo, HttpSendResult, PickedFile } from "./host-records";
import { invokeHost } from "./ipc";
import { loadOnce } from "./load-once";
import type { PlatformBridge } from "./platform-bridge";
import { createUpdaterAdapter } from "./updater-adapter";

const MAIN_WINDOW = { label: "main" };

async function invokeForNothing(command: string, args?: Record<string, unknown>): Promise<void> {
  await invokeHost(command, args);
}

/**
 * The local store's opener, whose code (the database and its row cipher) loads with the first user's
 * data opened, after sign-in, not with the page. A failed load is tried again by the next open.
 */
function loadedLocalStoreOpener(secureStore: PlatformBridge["secureStore"]): PlatformBridge["localStore"] {
  const opener = loadOnce(async () => (await import("./local-store-opener")).createLocalStoreOpener({ secureStore }));
  return {
    async open(userId) {
      return (await opener()).open(userId);
    },
  };
}

export function createDesktopBridge(): PlatformBridge {
  const secureStore: PlatformBridge["secureStore"] = {
    get: (key) => invokeHost<string | null>("secure_store_get", { key }),
    set: (key, value) => invokeForNothing("secure_store_set", { key, value }),
    delete: (key) => invokeForNothing("secure_store_delete", { key }),
  };
  return {
    capabilities: DESKTOP_CAPABILITIES,
    http: {
      send: (spec) => invokeHost<HttpSendResult>("http_send", { spec }),
      cancel: (requestId) => invokeForNothing("http_cancel", { requestId }),
    },
    secureStore,
    app: {
      info: () => invokeHost<AppInfo>("app_info"),
    },
    updater: createUpdaterAdapter(),
    localStore: loadedLocalStoreOpener(secureStore),
    files: {
      saveText: (defaultName, contents) => invokeHost<boolean>("save_text_file", { defaultName, contents }),
      saveBytes: (defaultName, base64) => invokeHost<boolean>("save_bytes_file", { defaultName, base64 }),
      pickFile: (rowId) => invokeHost<PickedFile | null>("pick_file", { rowId }),
      exists: (files) => invokeHost<boolean[]>("files_exist", { paths: files.map((file) => file.path), rowIds: files.map((file) => file.rowId) }),
      carry: (carried) =>
        invokeForNothing("carry_file_approvals", {
          paths: carried.map((each) => each.path),
          fromRowIds: carried.map((each) => each.from),
          toRowIds: carried.map((each) => each.to),
        }),
    },
    browser: {
      open: (url) => invokeForNothing("plugin:opener|open_url", { url }),
    },
    deepLinks: {
      listen: listenForDeepLinks,
    },
    window: {
      async showMain() {
        await invokeHost("plugin:window|show", MAIN_WINDOW);
        await invokeHost("plugin:window|set_focus", MAIN_WINDOW);
      },
    },
  };
}
