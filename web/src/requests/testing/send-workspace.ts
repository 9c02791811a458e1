// A signed-in page with one workspace for send tests: the real sync engine over a scripted server,
// the real local store over a SQLite file, and a bridge whose HTTP goes to real loopback sockets.
import { keyOpsInThread, type HttpRequestSpec, type HttpSendResult } from "@velorn/shared";
import { authStore, initialAuthState } from "../../account/auth-store";
import { runSignOutResets } from "../../platform/sign-out-resets";
import { installServices } from "../../api/services";
import { DESKTOP_CAPABILITIES } from "../../platform/host-capabilities";
import { resetLocalStoreHandle } from "../../platform/local-store";
import { createLocalStoreOpener } from "../../platform/local-store-opener";
import type { PlatformBridge } from "../../platform/platform-bridge";
import { engineFixture } from "../../sync/testing/engine-fixture";
import { mapSecureStore } from "../../test/local-store-fixtures";
import { loopbackSend } from "../../test/loopback-http";
import { installPageStorage } from "../../test/page-services";
import { sampleUser } from "../../test/sample-user";
import { SqliteFileDatabase } from "../../test/sqlite-file-database";
import { environmentActions } from "../../workspace/environment-store";
import { historyActions } from "../../workspace/history-store";
import { consoleStore } from "../../console/console-store";
import { responseStateStore } from "../response-state";

export const USER = sampleUser().id;

export async function sendWorkspace() {
  installPageStorage();
  const db = new SqliteFileDatabase();
  const secureStore = mapSecureStore();
  const sent: HttpRequestSpec[] = [];
  const cancelled: string[] = [];
  const opened: string[] = [];
  const bridge = {
    capabilities: DESKTOP_CAPABILITIES,
    secureStore,
    localStore: createLocalStoreOpener({ secureStore, loadDatabase: async () => db }),
    http: {
      send: (spec: HttpRequestSpec): Promise<HttpSendResult> => {
        sent.push(spec);
        return loopbackSend(spec);
      },
      cancel: async (requestId: string) => void cancelled.push(requestId),
    },
    browser: { open: async (url: string) => void opened.push(url) },
  } as unknown as PlatformBridge;
  installServices({ bridge, api: null as never, tokens: null as never, keyOps: keyOpsInThread, deviceInfo: null as never });
  authStore.setState({ ...initialAuthState(), status: "signedIn", user: sampleUser() });
  const { engine, api, workspaceId } = engineFixture({ userId: USER });
  await engine.load();
  await environmentActions.hydrate(USER, workspaceId);
  await historyActions.load(USER, workspaceId);
  consoleStore.setState({ items: [] });
  responseStateStore.setState({}, true);
  return {
    db,
    bridge,
    engine,
    api,
    workspaceId,
    sent,
    cancelled,
    opened,
    close() {
      runSignOutResets();
      engine.dispose();
      resetLocalStoreHandle();
      db.close();
    },
  };
}

export type SendWorkspace = Awaited<ReturnType<typeof sendWorkspace>>;
