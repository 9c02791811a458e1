import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { createQueryClient } from "../api/query-client";
import { initServices } from "../api/init-services";
import { App } from "../app/App";
import { startKeyOps } from "../crypto/start-key-ops";
import { startCrypto } from "../crypto/start-crypto";
import { createDesktopBridge } from "../platform/desktop-bridge";

/** Starts the page: bridge, crypto, services, the application, then the window the host keeps hidden. */
export async function bootstrap(): Promise<void> {
  const bridge = createDesktopBridge();
  await startCrypto();
  initServices({ bridge, baseUrl: API_BASE_URL, keyOps: startKeyOps() });

  const root = document.getElementById("root");
  if (!root) throw new Error("#root missing");
  createRoot(root).render(
    <StrictMode>
      <App bridge={bridge} queryClient={createQueryClient()} />
    </StrictMode>,
  );

  // One turn later the first frame is laid out. Should this fail, the host shows the window itself
  // after a few seconds.
  setTimeout(() => void bridge.window.showMain(), 0);
}
