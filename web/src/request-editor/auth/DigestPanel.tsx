import type { RequestAuth } from "@velorn/shared";
import { ChevronDown, ChevronRight } from "lucide-react";
import { useState } from "react";
import { AuthCheckboxField, AuthSelectField, AuthTextField, optionsOf } from "./auth-fields";

export type DigestAuth = Extract<RequestAuth, { type: "digest" }>;
type DigestAlgorithm = DigestAuth["algorithm"];

const ALGORITHMS: Readonly<Record<DigestAlgorithm, string>> = {
  MD5: "MD5",
  "MD5-sess": "MD5-sess",
  "SHA-256": "SHA-256",
  "SHA-256-sess": "SHA-256-sess",
};
const ALGORITHM_OPTIONS = optionsOf(ALGORITHMS, "auth-digest-algorithm");

type ChallengeField = "realm" | "nonce" | "qop" | "nc" | "cnonce" | "opaque";

/** The challenge values one may set ahead of time, in the order the server's challenge names them. */
const CHALLENGE_FIELDS: ReadonlyArray<{ field: ChallengeField; label: string; placeholder: string }> = [
  { field: "realm", label: "Realm", placeholder: "testrealm@example.com" },
  { field: "nonce", label: "Nonce", placeholder: "From the server’s challenge" },
];
const COUNTER_FIELDS: ReadonlyArray<{ field: ChallengeField; label: string; placeholder: string }> = [
  { field: "qop", label: "qop", placeholder: "auth" },
  { field: "nc", label: "Nonce count", placeholder: "00000001" },
  { field: "cnonce", label: "Client nonce", placeholder: "Random when empty" },
  { field: "opaque", label: "Opaque", placeholder: "From the server’s challenge" },
];

export interface DigestPanelProps {
  auth: DigestAuth;
  onChange: (auth: RequestAuth) => void;
  readOnly: boolean;
}

export function DigestPanel({ auth, onChange, readOnly }: DigestPanelProps) {
  const [advanced, setAdvanced] = useState(false);
  const set = (patch: Partial<DigestAuth>) => onChange({ ...auth, ...patch });
  const challengeField = ({ field, label, placeholder }: { field: ChallengeField; label: string; placeholder: string }) => (
    <AuthTextField
      key={field}
      label={label}
      placeholder={placeholder}
      testId={`auth-digest-${field}`}
      value={auth[field]}
      onChange={(value) => set({ [field]: value })}
      readOnly={readOnly}
    />
  );

  return (
    <>
      <AuthTextField
        label="Username"
        placeholder="Username"
        testId="auth-digest-username"
        value={auth.username}
        onChange={(username) => set({ username })}
        readOnly={readOnly}
      />
      <AuthTextField
        secret
        label="Password"
        placeholder="Password"
        testId="auth-digest-password"
        value={auth.password}
        onChange={(password) => set({ password })}
        readOnly={readOnly}
      />
      <div className="vn-auth-panel__field">
        <button
          type="button"
          className="vn-panel__link"
          data-testid="auth-digest-advanced"
          aria-expanded={advanced}
          onClick={() => setAdvanced((open) => !open)}
        >
          {advanced ? <ChevronDown size={14} aria-hidden="true" /> : <ChevronRight size={14} aria-hidden="true" />}
          Advanced configuration
        </button>
        <p className="vn-panel__muted">
          Filled in from the server’s challenge when the request is sent. Set them only to send without the challenge round trip.
        </p>
      </div>
      {advanced && (
        <>
          <AuthCheckboxField
            label="Disable retrying the request"
            text="Send with the values below instead of answering the server’s 401 challenge"
            testId="auth-digest-disable-retry"
            checked={auth.disableRetry}
            onChange={(disableRetry) => set({ disableRetry })}
            disabled={readOnly}
          />
          {CHALLENGE_FIELDS.map(challengeField)}
          <AuthSelectField
            label="Algorithm"
            ariaLabel="Digest algorithm"
            testId="auth-digest-algorithm"
            value={auth.algorithm}
            onChange={(algorithm) => set({ algorithm })}
            options={ALGORITHM_OPTIONS}
            width={240}
            disabled={readOnly}
          />
          {COUNTER_FIELDS.map(challengeField)}
        </>
      )}
    </>
  );
}
