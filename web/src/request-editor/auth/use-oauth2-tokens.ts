import type { OAuth2Token } from "@velorn/shared";
import { useSyncExternalStore } from "react";
import { oauth2TokenStore } from "../../oauth2/token-store";

/** The workspace's tokens, newest first, following every change of the token store. */
export function useOAuth2Tokens(workspaceId: string): OAuth2Token[] {
  useSyncExternalStore(oauth2TokenStore.subscribe, oauth2TokenStore.revision);
  return oauth2TokenStore.list(workspaceId);
}
