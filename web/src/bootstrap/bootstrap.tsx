import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { createQueryClient } from "../api/query-client";
import { initServices } from "../app/init-services";
import { APP_SCREEN_SELECTOR, App } from "../app/App";
import { startKeyOps } from "../crypto/start-key-ops";
import { loadFirstScreenFonts } from "../design/first-screen-fonts";
import { createDesktopBridge } from "../platform/desktop-bridge";
import { keepKeystrokesInOrder } from "./keystroke-order";
import { whenPresent } from "./when-present";

/**
 * Starts the page: bridge, services, the application, then the window the host keeps hidden. The
 * cryptographic library is loaded by the work that needs keys (a stored session, a sign-in), not
 * here. Resolves with the React root, which only a test ever unmounts.
 */
export async function bootstrap(): Promise<Root> {
  const bridge = createDesktopBridge();
  keepKeystrokesInOrder(window);
  loadFirstScreenFonts(document.fonts);
  initServices({ bridge, baseUrl: API_BASE_URL, keyOps: startKeyOps() });

  const root = document.getElementById("root");
  if (!root) throw new Error("#root missing");
  // WebKit paints nothing for a hidden view, so the window is shown once the first screen is in the
  // document: earlier, the user sees an empty window; later, waits for a page that is ready. It is
  // shown one turn later, so that answers already waiting for the page (the boot's secure-store
  // reads) are taken first and the window's first frame can show the screen they lead to. Should
  // showing fail, the host shows the window itself after a few seconds.
  whenPresent(root, APP_SCREEN_SELECTOR, () => setTimeout(() => void bridge.window.showMain(), 0));
  // A start without a route lands on the boot screen. Naming it before the first render puts that
  // screen into the first commit, where the catch-all route's redirect would take a second one, and
  // the window waits for the screen.
  if (window.location.hash === "") window.history.replaceState(window.history.state, "", "#/boot");
  const reactRoot = createRoot(root);
  reactRoot.render(
    <StrictMode>
      <App bridge={bridge} queryClient={createQueryClient()} />
    </StrictMode>,
  );
  return reactRoot;
}
