import type { OAuth2Token } from "@velorn/shared";
import { useState } from "react";
import { Button } from "../../design/Button";
import { Dialog } from "../../design/Dialog";
import { oauth2TokenStore } from "../../oauth2/token-store";
import { useWorkbench } from "../../workbench/workbench-context";
import { tokenExpiryText } from "./token-expiry";
import { useOAuth2Tokens } from "./use-oauth2-tokens";

export interface ManageTokensDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  configHash: string;
  /** The token in use by the panel's settings, or null. */
  currentId: string | null;
}

export function ManageTokensDialog({ open, onOpenChange, configHash, currentId }: ManageTokensDialogProps) {
  const { store, userId } = useWorkbench();
  const tokens = useOAuth2Tokens(store.workspaceId);
  const [expanded, setExpanded] = useState<string | null>(null);
  const now = Date.now();

  return (
    <Dialog
      open={open}
      onOpenChange={onOpenChange}
      title="Manage tokens"
      description="OAuth 2.0 tokens are kept on this device only, encrypted, and never synced."
      size="lg"
      testId="oauth2-manage"
    >
      {tokens.length === 0 ? (
        <p className="vn-panel__muted" data-testid="oauth2-manage-empty">
          No tokens yet. Use “Get New Access Token”.
        </p>
      ) : (
        <ul className="vn-oauth2-tokens">
          {tokens.map((token) => {
            const inUse = token.id === currentId;
            const open = expanded === token.id;
            return (
              <li key={token.id} className="vn-oauth2-tokens__entry" data-testid={`oauth2-token-${token.id}`}>
                <div className="vn-oauth2-tokens__line">
                  <button
                    type="button"
                    className="vn-panel__link vn-oauth2-tokens__name"
                    aria-expanded={open}
                    data-testid={`oauth2-token-details-${token.id}`}
                    onClick={() => setExpanded(open ? null : token.id)}
                  >
                    {token.name}
                  </button>
                  <span className="vn-panel__muted vn-oauth2-tokens__expiry">{`${tokenExpiryText(token, now)}${inUse ? " · in use" : ""}`}</span>
                  <Button
                    variant="ghost"
                    size="sm"
                    disabled={inUse}
                    data-testid={`oauth2-token-use-${token.id}`}
                    onClick={() => oauth2TokenStore.select(userId, store.workspaceId, configHash, token.id)}
                  >
                    Use token
                  </Button>
                  <Button
                    variant="ghost"
                    size="sm"
                    data-testid={`oauth2-token-delete-${token.id}`}
                    onClick={() => oauth2TokenStore.remove(userId, store.workspaceId, token.id)}
                  >
                    Delete
                  </Button>
                </div>
                {open && <TokenDetails token={token} />}
              </li>
            );
          })}
        </ul>
      )}
    </Dialog>
  );
}

function TokenDetails({ token }: { token: OAuth2Token }) {
  return (
    <dl className="vn-oauth2-tokens__details">
      <dt>Access token</dt>
      <dd className="vn-oauth2-tokens__secret">{token.accessToken}</dd>
      <dt>Type</dt>
      <dd>{token.tokenType}</dd>
      <dt>Scope</dt>
      <dd>{token.scope ?? "—"}</dd>
      <dt>Refresh token</dt>
      <dd>{token.refreshToken ? "Yes" : "No"}</dd>
      <dt>Received</dt>
      <dd>{new Date(token.createdAt).toLocaleString()}</dd>
      {token.idToken && (
        <>
          <dt>ID token</dt>
          <dd className="vn-oauth2-tokens__secret">{token.idToken}</dd>
        </>
      )}
    </dl>
  );
}
