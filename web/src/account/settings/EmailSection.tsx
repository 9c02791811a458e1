import type { UserDto } from "@velorn/shared";
import { useState, type FormEvent } from "react";
import { isApiError } from "../../api/api-error";
import { getServices } from "../../api/services";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { OtpInput } from "../../design/OtpInput";
import { PasswordField } from "../../design/PasswordField";
import { authErrorMessage } from "../auth-error-message";
import { EMAIL_PATTERN } from "../field-rules";
import { EmailField } from "../screens/EmailField";
import { userCache } from "../../api/user-cache";
import { setSignedInUser, useSignedInUser } from "./account-settings";

const CODE_LENGTH = 6;

export function EmailSection() {
  const user = useSignedInUser();
  return user ? <EmailChange user={user} /> : null;
}

function EmailChange({ user }: { user: UserDto }) {
  const toast = useToast();
  const [newEmail, setNewEmail] = useState("");
  const [password, setPassword] = useState("");
  // The address the code went to, once the server has sent it.
  const [sentTo, setSentTo] = useState<string | null>(null);
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const normalized = newEmail.trim().toLowerCase();
  const canSend =
    EMAIL_PATTERN.test(normalized) && normalized !== user.email.toLowerCase() && (!user.hasPassword || password !== "") && !busy;

  const send = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSend) return;
    setBusy(true);
    setError(null);
    try {
      const reply = await getServices().api.me.changeEmail({ newEmail: normalized, ...(user.hasPassword ? { password } : {}) });
      setSentTo(reply.email);
      setCode("");
    } catch (failure) {
      setError(isApiError(failure, "CONFLICT") ? "Another account already uses that email." : authErrorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const verify = async (typed: string) => {
    if (typed.length !== CODE_LENGTH || busy) return;
    setBusy(true);
    setError(null);
    try {
      const changed = await getServices().api.me.verifyEmailChange(typed);
      setSignedInUser(changed);
      await userCache.rememberUser(changed);
      toast(`Your email is now ${changed.email}`, "success");
      setSentTo(null);
      setNewEmail("");
      setPassword("");
      setCode("");
    } catch (failure) {
      setCode("");
      setError(authErrorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const cancel = () => {
    setSentTo(null);
    setCode("");
    setError(null);
  };

  return (
    <section className="vn-account-section" data-testid="email-section">
      <h3 className="vn-account-section__heading">Email</h3>
      <p className="vn-account-section__text">
        You sign in with <strong>{user.email}</strong>. Invitations are matched to this address.
      </p>
      {/* Keyed apart: a reused button would turn into the other step's submit button under the click
          that switches steps, and that click would then send the request step. */}
      {sentTo === null ? (
        <form key="request" className="vn-account-section__form" onSubmit={(event) => void send(event)} noValidate>
          <EmailField label="New email" value={newEmail} onValueChange={setNewEmail} data-testid="email-new" />
          {user.hasPassword && (
            <PasswordField label="Password" value={password} onChange={(event) => setPassword(event.target.value)} data-testid="email-password" />
          )}
          {error && <Banner tone="danger" testId="email-error">{error}</Banner>}
          <div className="vn-account-section__actions">
            <Button type="submit" loading={busy} disabled={!canSend} data-testid="email-send">
              Send code
            </Button>
          </div>
        </form>
      ) : (
        <form
          key="code"
          className="vn-account-section__form"
          onSubmit={(event) => {
            event.preventDefault();
            void verify(code);
          }}
          noValidate
        >
          <p className="vn-account-section__text">
            Enter the 6-digit code we sent to <strong>{sentTo}</strong>.
          </p>
          <OtpInput value={code} onChange={setCode} onComplete={(full) => void verify(full)} disabled={busy} testId="email-code" />
          {error && <Banner tone="danger" testId="email-error">{error}</Banner>}
          <div className="vn-account-section__actions">
            <Button variant="ghost" disabled={busy} onClick={cancel} data-testid="email-cancel">
              Cancel
            </Button>
            <Button type="submit" variant="primary" loading={busy} disabled={code.length !== CODE_LENGTH} data-testid="email-verify">
              Change email
            </Button>
          </div>
        </form>
      )}
    </section>
  );
}
