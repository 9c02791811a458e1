import { invokeHost, listenToHost } from "./ipc";

export const NEW_URL_EVENT = "deep-link://new-url";

// The links that started the program are handed out once per page, to the first listener only:
// a routing component mounted a second time must not act on them again.
let startupLinksTaken = false;

function urlsOf(payload: unknown): string[] {
  return Array.isArray(payload) ? payload.filter((url): url is string => typeof url === "string") : [];
}

/**
 * Delivers every later link, and once per page the links that started the program. Start-up links that
 * cannot be read are lost, but the subscription stays: a sign-in callback arriving later must still
 * reach the page.
 */
export async function listenForDeepLinks(callback: (url: string) => void): Promise<() => void> {
  const unsubscribe = await listenToHost(NEW_URL_EVENT, (payload) => {
    for (const url of urlsOf(payload)) callback(url);
  });
  if (!startupLinksTaken) {
    startupLinksTaken = true;
    const current = await invokeHost<string[] | null>("plugin:deep-link|get_current").catch((error: unknown) => {
      console.warn("Could not read the links the program was started with:", error);
      return null;
    });
    for (const url of urlsOf(current)) callback(url);
  }
  return unsubscribe;
}
