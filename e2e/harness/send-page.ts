/// <reference types="vite/client" />
/// <reference path="../../web/src/env.d.ts" />
// Page side of the send end-to-end test: the application's own send pipeline, stores and local
// store in the real window, sending through the host's real engine. No screen sends yet, so the
// test drives `sendRequest` here; scripts run in the built script worker of the application.
import { cryptoLib, oauth2ConfigHash, RequestAuth, type ItemPayload, type OAuth2Auth, type RequestPayload } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { authStore } from "../../web/src/account/auth-store";
import { installServices } from "../../web/src/api/services";
import { cryptoReady } from "../../web/src/crypto/start-crypto";
import { oauth2FlowStore, handleOAuth2DeepLink, startOAuth2Flow } from "../../web/src/oauth2/oauth2-flow";
import { oauth2TokenStore } from "../../web/src/oauth2/token-store";
import { createDesktopBridge } from "../../web/src/platform/desktop-bridge";
import { persistenceFor } from "../../web/src/platform/local-store";
import { consoleStore } from "../../web/src/console/console-store";
import { responseStateOf } from "../../web/src/requests/response-state";
import { sendRequest } from "../../web/src/requests/send-request";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine";
import { ScriptedItemsApi } from "../../web/src/sync/testing/scripted-items-api";
import { environmentActions } from "../../web/src/workspace/environment-store";
import { historyActions, historyStore } from "../../web/src/workspace/history-store";

declare global {
  interface Window {
    e2eSend?: ReturnType<typeof createPage>;
  }
}

function createPage() {
  const bridge = createDesktopBridge();
  const opened: string[] = [];
  // The system browser is a recorder here: the test follows the URL itself.
  bridge.browser.open = async (url) => void opened.push(url);
  const ready = cryptoReady();
  let engine: WorkspaceSyncEngine | null = null;

  return {
    opened,
    /** Signs the user in on this page and opens an empty workspace. */
    async open(userId: string, workspaceId: string) {
      await ready;
      installServices({ bridge, api: null as never, tokens: null as never, keyOps: null as never, deviceInfo: null as never });
      authStore.setState({ status: "signedIn", user: { id: userId } as never });
      engine = new WorkspaceSyncEngine({
        workspaceId,
        userId,
        api: new ScriptedItemsApi(workspaceId),
        keyRing: new MapKeyRing().set(workspaceId, 1, cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen()),
        persistence: persistenceFor(userId, bridge),
      });
      await engine.load();
      await environmentActions.hydrate(userId, workspaceId);
      await historyActions.load(userId, workspaceId);
      await oauth2TokenStore.load(userId, workspaceId);
      // Callback links that reach the window through the host.
      await bridge.deepLinks.listen((url) => void handleOAuth2DeepLink(url));
    },
    createItem(type: "collection" | "request" | "environment", parentId: string | null, fields: Record<string, unknown>): string {
      return engine!.createItem(type, parentId, fields)!.id;
    },
    activateEnvironment(id: string) {
      environmentActions.setActive(id);
    },
    async send(itemId: string) {
      await sendRequest(bridge, engine!, itemId, "1.2.3");
      return {
        state: responseStateOf(itemId),
        console: consoleStore.getState().items,
        history: historyStore.getState().entries,
      };
    },
    /** Stores a token as "Get New Access Token" would have, for the settings given. */
    addToken(userId: string, auth: unknown, accessToken: string) {
      const configHash = oauth2ConfigHash(RequestAuth.parse(auth) as OAuth2Auth);
      oauth2TokenStore.add(userId, engine!.workspaceId, { id: crypto.randomUUID(), name: "Stored", createdAt: Date.now(), configHash, accessToken, tokenType: "Bearer" });
      return oauth2TokenStore.flush();
    },
    async startOAuth2(itemId: string, auth: unknown, userId: string) {
      await startOAuth2Flow(engine!, itemId, RequestAuth.parse(auth) as OAuth2Auth, userId);
      return oauth2FlowStore.getState();
    },
    flow: () => oauth2FlowStore.getState(),
    /** Waits for the engine's and the token store's writes to reach the database. */
    async settle() {
      await engine!.settled();
      await oauth2TokenStore.flush();
    },
    payloadOf: (id: string) => engine!.get(id)?.payload as ItemPayload | null,
    requestOf: (id: string) => engine!.get(id)?.payload as RequestPayload,
  };
}

window.e2eSend = createPage();
