import {
  isBrowserGrant,
  isTokenExpired,
  oauth2ConfigHash,
  oauth2GrantLabels,
  redirectUriFor,
  resolveOAuth2Config,
  resolveVariables,
  type OAuth2Auth,
  type RequestAuth,
} from "@velorn/shared";
import { useState, type ReactNode } from "react";
import { useStore } from "zustand";
import { Button } from "../../design/Button";
import type { SelectOption } from "../../design/Select";
import { startOAuth2Flow } from "../../oauth2/oauth2-flow";
import { oauth2TokenStore } from "../../oauth2/token-store";
import { variableLookupForItem } from "../../requests/item-context";
import { useSyncSnapshot } from "../../sync/sync-registry";
import { useWorkbench } from "../../workbench/workbench-context";
import { environmentStore } from "../../workspace/environment-store";
import { AuthCheckboxField, AuthSelectField, AuthTextField, optionsOf } from "./auth-fields";
import { GetTokenDialog } from "./GetTokenDialog";
import { ManageTokensDialog } from "./ManageTokensDialog";
import { tokenExpiryText } from "./token-expiry";
import { useOAuth2Tokens } from "./use-oauth2-tokens";

/** The token select's value for "use no chosen token". */
export const NO_TOKEN = "__none__";

const GRANT_OPTIONS = optionsOf(oauth2GrantLabels, "auth-oauth2-grant");
const ADD_TO_OPTIONS = optionsOf({ header: "Request Headers", query: "Query Params" }, "auth-oauth2-add-to");
const CLIENT_AUTH_OPTIONS = optionsOf({ header: "Send as Basic Auth header", body: "Send client credentials in body" }, "auth-oauth2-client-auth");

/** Where the provider sends the browser back when no callback URL is set. */
export const defaultCallbackUrl = (auth: OAuth2Auth) => redirectUriFor({ ...auth, callbackUrl: "" }, API_BASE_URL);

type TextKey = "tokenName" | "callbackUrl" | "authUrl" | "accessTokenUrl" | "clientId" | "clientSecret" | "scope" | "state" | "headerPrefix" | "username" | "password";
type ChoiceKey = "addTokenTo" | "grantType" | "clientAuthentication";

export interface OAuth2PanelProps {
  auth: OAuth2Auth;
  onChange: (auth: RequestAuth) => void;
  readOnly: boolean;
  itemId: string;
}

export function OAuth2Panel({ auth, onChange, readOnly, itemId }: OAuth2PanelProps) {
  const { store, userId } = useWorkbench();
  const [getTokenOpen, setGetTokenOpen] = useState(false);
  const [manageOpen, setManageOpen] = useState(false);
  // The hash depends on the item's variables: follow the workspace and the active environment.
  useSyncSnapshot(store);
  useStore(environmentStore);
  const tokens = useOAuth2Tokens(store.workspaceId);
  const lookup = variableLookupForItem(store, itemId);
  const configHash = oauth2ConfigHash(resolveOAuth2Config(auth, (text) => resolveVariables(text, lookup)));
  const current = oauth2TokenStore.tokenFor(store.workspaceId, configHash);
  const now = Date.now();

  const set = (patch: Partial<OAuth2Auth>) => onChange({ ...auth, ...patch });
  const text = (field: TextKey, label: string, placeholder: string, extra: { secret?: boolean; hint?: string; footer?: ReactNode } = {}) => (
    <AuthTextField
      label={label}
      placeholder={placeholder}
      testId={`auth-oauth2-${field}`}
      value={auth[field]}
      onChange={(value) => set({ [field]: value })}
      readOnly={readOnly}
      {...extra}
    />
  );
  const choice = <F extends ChoiceKey>(field: F, label: string, testId: string, options: ReadonlyArray<SelectOption<OAuth2Auth[F]>>, width: number) => (
    <AuthSelectField
      label={label}
      ariaLabel={label}
      testId={testId}
      value={auth[field]}
      onChange={(value) => set({ [field]: value })}
      options={options}
      width={width}
      disabled={readOnly}
    />
  );

  const tokenOptions: SelectOption[] = [
    { value: NO_TOKEN, label: "No token", testId: "auth-oauth2-token-none" },
    ...tokens.map((token) => ({
      value: token.id,
      label: `${token.name}${isTokenExpired(token, now, 0) ? " (expired)" : ""}`,
      testId: `auth-oauth2-token-${token.id}`,
    })),
  ];
  const browserGrant = isBrowserGrant(auth.grantType);
  const callback = defaultCallbackUrl(auth);
  const ownCallback = browserGrant && auth.callbackUrl.trim() !== "" && auth.callbackUrl.trim() !== callback;

  const getNewToken = () => {
    setGetTokenOpen(true);
    void startOAuth2Flow(store, itemId, auth, userId);
  };

  return (
    <>
      <h3 className="vn-auth-panel__heading">Current token</h3>
      <AuthSelectField
        label="Token"
        ariaLabel="Token"
        testId="auth-oauth2-token"
        value={current?.id ?? NO_TOKEN}
        onChange={(id) => oauth2TokenStore.select(userId, store.workspaceId, configHash, id === NO_TOKEN ? null : id)}
        options={tokenOptions}
        width={280}
        disabled={false}
        aside={
          <Button variant="ghost" size="sm" data-testid="auth-oauth2-manage" onClick={() => setManageOpen(true)}>
            Manage tokens
          </Button>
        }
      />
      {current && (
        <p className="vn-panel__muted" data-testid="auth-oauth2-current">
          {`${current.tokenType} · ${tokenExpiryText(current, now)}${current.refreshToken ? " · can be refreshed" : ""}`}
        </p>
      )}
      {choice("addTokenTo", "Add token to", "auth-oauth2-add-to", ADD_TO_OPTIONS, 240)}
      {auth.addTokenTo === "header" && text("headerPrefix", "Header prefix", "Bearer")}
      <AuthCheckboxField
        label="Auto-refresh token"
        text="Refresh an expired token before sending, when it has a refresh token"
        testId="auth-oauth2-auto-refresh"
        checked={auth.autoRefresh}
        onChange={(autoRefresh) => set({ autoRefresh })}
        disabled={readOnly}
      />

      <h3 className="vn-auth-panel__heading">Configure new token</h3>
      {text("tokenName", "Token name", "My token")}
      {choice("grantType", "Grant type", "auth-oauth2-grant", GRANT_OPTIONS, 280)}
      {browserGrant &&
        text("callbackUrl", "Callback URL", callback, {
          hint: "Register this URL with your OAuth provider.",
          footer: ownCallback && <p className="vn-panel__warning">With your own callback URL the app can’t receive the code: paste it when asked.</p>,
        })}
      {browserGrant && text("authUrl", "Auth URL", "https://auth.example.com/oauth/authorize")}
      {text("accessTokenUrl", "Access token URL", "https://auth.example.com/oauth/token")}
      {text("clientId", "Client ID", "Client ID")}
      {text("clientSecret", "Client secret", auth.grantType === "authorization_code_pkce" ? "Optional with PKCE" : "Client secret", { secret: true })}
      {auth.grantType === "password" && text("username", "Username", "Username")}
      {auth.grantType === "password" && text("password", "Password", "Password", { secret: true })}
      {text("scope", "Scope", "read write")}
      {browserGrant && text("state", "State", "Random when empty")}
      {choice("clientAuthentication", "Client authentication", "auth-oauth2-client-auth", CLIENT_AUTH_OPTIONS, 280)}
      <div className="vn-auth-panel__actions">
        <Button variant="primary" data-testid="auth-oauth2-get-token" onClick={getNewToken}>
          Get New Access Token
        </Button>
      </div>
      <GetTokenDialog open={getTokenOpen} onClose={() => setGetTokenOpen(false)} />
      <ManageTokensDialog open={manageOpen} onOpenChange={setManageOpen} configHash={configHash} currentId={current?.id ?? null} />
    </>
  );
}
