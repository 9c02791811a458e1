import { handleAuthCallback } from "../account/browser-sign-in";
import type { PlatformBridge } from "../platform/platform-bridge";
import { parseAppItemLink } from "../workspace/app-item-link";
import { setPendingLink } from "../workspace/pending-link-store";

export interface DeepLinkTargets {
  bridge: PlatformBridge;
  /** The router's newest navigate function, read when the link is acted on. */
  navigate: (path: string) => void;
}

/** Acts on one incoming link: a shared item link, else a request's OAuth callback, else a sign-in callback. */
export async function routeDeepLink(url: string, { bridge, navigate }: DeepLinkTargets): Promise<void> {
  const link = parseAppItemLink(url);
  if (link) {
    setPendingLink(link);
    bridge.window.showMain().catch(() => {});
    navigate("/home");
    return;
  }
  // A request's OAuth flow loads with the first callback: the start of the page does not need it. The
  // browser sign-in comes with the sign-in screen.
  const { handleOAuth2DeepLink } = await import("../oauth2/oauth2-flow");
  if (await handleOAuth2DeepLink(url)) return;
  if (await handleAuthCallback(url)) navigate("/home");
}
