import { authTypeLabels, RequestAuth } from "@velorn/shared";
import type { EffectiveAuth } from "../../requests/item-context";
import { AuthSelectField, AuthTextField, optionsOf } from "./auth-fields";
import { DigestPanel } from "./DigestPanel";
import { OAuth2Panel } from "./OAuth2Panel";
import "../panels/panels.css";
import "./auth.css";

export interface AuthPanelProps {
  auth: RequestAuth;
  onChange: (auth: RequestAuth) => void;
  /** Collections have no parent to inherit from. */
  allowInherit: boolean;
  resolved: EffectiveAuth;
  onOpenSource: (itemId: string) => void;
  readOnly: boolean;
  itemId: string;
}

type AuthType = RequestAuth["type"];

const AUTH_TYPES = Object.keys(authTypeLabels) as AuthType[];
const API_KEY_PLACES = optionsOf({ header: "Header", query: "Query Params" }, "auth-apikey-in");

/** The Authorization section of the request, collection and folder editors. */
export function AuthPanel({ auth, onChange, allowInherit, resolved, onOpenSource, readOnly, itemId }: AuthPanelProps) {
  const types = optionsOf(authTypeLabels, "auth-type", allowInherit ? AUTH_TYPES : AUTH_TYPES.filter((type) => type !== "inherit"));
  // A new type starts from its own blank settings: nothing typed for another type is carried over.
  const chooseType = (type: AuthType) => {
    if (type !== auth.type) onChange(RequestAuth.parse({ type }));
  };

  return (
    <div className="vn-panel vn-auth-panel" data-testid="auth-panel">
      <AuthSelectField
        label="Auth Type"
        ariaLabel="Auth type"
        testId="auth-type"
        value={auth.type}
        onChange={chooseType}
        options={types}
        width={240}
        disabled={readOnly}
        hint="The authorization header is generated when you send the request."
      />
      <AuthFields auth={auth} onChange={onChange} resolved={resolved} onOpenSource={onOpenSource} readOnly={readOnly} itemId={itemId} />
    </div>
  );
}

function AuthFields({ auth, onChange, resolved, onOpenSource, readOnly, itemId }: Omit<AuthPanelProps, "allowInherit">) {
  const field = (label: string, testId: string, value: string, set: (value: string) => void) => (
    <AuthTextField label={label} placeholder={label} testId={testId} value={value} onChange={set} readOnly={readOnly} />
  );
  switch (auth.type) {
    case "inherit":
      return <InheritedLine resolved={resolved} onOpenSource={onOpenSource} />;
    case "none":
      return <p className="vn-auth-panel__note">This request does not use any authorization.</p>;
    case "bearer":
      return field("Token", "auth-bearer-token", auth.token, (token) => onChange({ ...auth, token }));
    case "basic":
      return (
        <>
          {field("Username", "auth-basic-username", auth.username, (username) => onChange({ ...auth, username }))}
          <AuthTextField
        secret
            label="Password"
            placeholder="Password"
            testId="auth-basic-password"
            value={auth.password}
            onChange={(password) => onChange({ ...auth, password })}
            readOnly={readOnly}
          />
        </>
      );
    case "apikey":
      return (
        <>
          {field("Key", "auth-apikey-key", auth.key, (key) => onChange({ ...auth, key }))}
          {field("Value", "auth-apikey-value", auth.value, (value) => onChange({ ...auth, value }))}
          <AuthSelectField
            label="Add to"
            ariaLabel="Add API key to"
            testId="auth-apikey-in"
            value={auth.in}
            onChange={(place) => onChange({ ...auth, in: place })}
            options={API_KEY_PLACES}
            width={240}
            disabled={readOnly}
          />
        </>
      );
    case "digest":
      return <DigestPanel auth={auth} onChange={onChange} readOnly={readOnly} />;
    case "oauth2":
      return <OAuth2Panel auth={auth} onChange={onChange} readOnly={readOnly} itemId={itemId} />;
  }
}

function InheritedLine({ resolved, onOpenSource }: Pick<AuthPanelProps, "resolved" | "onOpenSource">) {
  const { source } = resolved;
  return (
    <p className="vn-auth-panel__note" data-testid="auth-inherited">
      {source ? (
        <>
          {`This request is using ${authTypeLabels[resolved.auth.type]} from `}
          <button type="button" className="vn-panel__link vn-auth-panel__source" data-testid="auth-inherited-source" onClick={() => onOpenSource(source.id)}>
            {source.name}
          </button>
        </>
      ) : (
        "No auth is set on the parent folders or collection."
      )}
    </p>
  );
}
