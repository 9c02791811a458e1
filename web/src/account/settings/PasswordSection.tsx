import type { UserDto } from "@velorn/shared";
import { useState, type FormEvent } from "react";
import { getServices } from "../../api/services";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { PasswordField } from "../../design/PasswordField";
import { isPasswordAcceptable } from "../field-rules";
import { PasswordRules } from "../screens/PasswordRules";
import { credentialErrorText, setSignedInUser, useSignedInUser } from "./account-settings";

export function PasswordSection() {
  const user = useSignedInUser();
  return user ? <PasswordChange user={user} /> : null;
}

function PasswordChange({ user }: { user: UserDto }) {
  const toast = useToast();
  const [current, setCurrent] = useState("");
  const [next, setNext] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const hasPassword = user.hasPassword;

  const canSave =
    (!hasPassword || current !== "") && isPasswordAcceptable(next, user.email) && confirmation === next && next !== current && !busy;

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    setBusy(true);
    setError(null);
    try {
      await getServices().api.me.changePassword({ newPassword: next, ...(hasPassword ? { currentPassword: current } : {}) });
      setSignedInUser({ ...user, hasPassword: true });
      setCurrent("");
      setNext("");
      setConfirmation("");
      toast(
        hasPassword ? "Password changed. Your other sessions were signed out." : "Password set. You can now sign in with your email and password.",
        "success",
      );
    } catch (failure) {
      setError(credentialErrorText(failure, "Your current password is incorrect."));
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="vn-account-section" onSubmit={(event) => void save(event)} noValidate data-testid="password-section">
      <h3 className="vn-account-section__heading">{hasPassword ? "Password" : "Set a password"}</h3>
      <p className="vn-account-section__text">
        {hasPassword
          ? "Changing your password signs you out on your other devices. It doesn’t change your encryption passphrase."
          : "You sign in with Google, GitHub or a passkey. Add a password to also sign in with your email."}
      </p>
      {hasPassword && (
        <PasswordField label="Current password" value={current} onChange={(event) => setCurrent(event.target.value)} data-testid="password-current" />
      )}
      <PasswordField
        label="New password"
        autoComplete="new-password"
        value={next}
        onChange={(event) => setNext(event.target.value)}
        footer={<PasswordRules password={next} testId="password-rules" />}
        data-testid="password-new"
      />
      <PasswordField
        label="Confirm new password"
        autoComplete="new-password"
        value={confirmation}
        onChange={(event) => setConfirmation(event.target.value)}
        error={confirmation !== "" && confirmation !== next ? "Passwords don’t match" : undefined}
        data-testid="password-confirm"
      />
      {error && <Banner tone="danger" testId="password-error">{error}</Banner>}
      <div className="vn-account-section__actions">
        <Button type="submit" variant="primary" loading={busy} disabled={!canSave} data-testid="password-save">
          {hasPassword ? "Change password" : "Set password"}
        </Button>
      </div>
    </form>
  );
}
