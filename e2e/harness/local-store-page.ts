// Page side of the local store end-to-end test: the bridge's own local store opener, with the
// crypto library started as the bootstrap starts it.
import { cryptoReady } from "../../web/src/crypto/start-crypto";
import { createDesktopBridge } from "../../web/src/platform/desktop-bridge";
import type { LocalStore } from "../../web/src/platform/local-store";

declare global {
  interface Window {
    e2eLocalStore?: { open(userId: string): Promise<LocalStore> };
  }
}

const bridge = createDesktopBridge();
const cryptoLoaded = cryptoReady();

window.e2eLocalStore = {
  async open(userId) {
    await cryptoLoaded;
    return bridge.localStore.open(userId);
  },
};
