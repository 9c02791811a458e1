import { useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";
import { isApiError } from "../../api/api-error";
import { getServices } from "../../api/services";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { PasswordField } from "../../design/PasswordField";
import { TextField } from "../../design/TextField";
import { useBridge } from "../../platform/bridge-context";
import { authErrorMessage } from "../auth-error-message";
import { authMessages } from "../auth-messages";
import { isEmailLike, isPasswordAcceptable, normalizeUsername, usernameUsable } from "../field-rules";
import { LEGAL_LINKS } from "../legal-links";
import { rememberPendingPassword } from "../pending-password";
import { useUsernameStatus } from "../use-username-status";
import { AuthCard, AuthLayout } from "./AuthLayout";
import { EmailField } from "./EmailField";
import { PasswordRules } from "./PasswordRules";
import { UsernameField } from "./UsernameField";

const text = authMessages.signUp;

export function SignUpScreen() {
  const navigate = useNavigate();
  const bridge = useBridge();
  const [firstName, setFirstName] = useState("");
  const [lastName, setLastName] = useState("");
  const [username, setUsername] = useState("");
  const [usernameError, setUsernameError] = useState<string | null>(null);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [passwordError, setPasswordError] = useState<string | null>(null);
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const usernameStatus = useUsernameStatus(username);

  const canSubmit =
    firstName.trim() !== "" && usernameUsable(usernameStatus) && isEmailLike(email) && isPasswordAcceptable(password) && !busy;

  const openLegal = (url: string) => void bridge.browser.open(url).catch(() => undefined);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSubmit) return;
    const address = email.trim().toLowerCase();
    const toVerify = () => navigate(`/verify-email?${new URLSearchParams({ email: address })}`);
    setBusy(true);
    setFormError(null);
    setPasswordError(null);
    try {
      await getServices().api.auth.signup({
        email: address,
        password,
        username: normalizeUsername(username),
        firstName: firstName.trim(),
        lastName: lastName.trim(),
      });
      rememberPendingPassword(password);
      toVerify();
    } catch (failure) {
      setBusy(false);
      if (isApiError(failure, "USERNAME_TAKEN")) return setUsernameError(text.usernameTaken);
      if (isApiError(failure, "OTP_RESEND_COOLDOWN")) {
        rememberPendingPassword(password);
        return toVerify();
      }
      if (isApiError(failure, "WEAK_PASSWORD")) {
        return setPasswordError(failure.details.rules !== undefined ? "Password does not meet the requirements" : failure.message);
      }
      setFormError(authErrorMessage(failure));
    }
  };

  return (
    <AuthLayout>
      <AuthCard title={text.title}>
        <form className="vn-auth-form" onSubmit={(event) => void submit(event)} noValidate>
          <div className="vn-auth-row">
            <TextField
              label={text.firstName}
              value={firstName}
              maxLength={50}
              autoComplete="given-name"
              onChange={(event) => setFirstName(event.target.value)}
              data-testid="signup-first-name"
              autoFocus
            />
            <TextField
              label={text.lastName}
              placeholder={text.optional}
              value={lastName}
              maxLength={50}
              autoComplete="family-name"
              onChange={(event) => setLastName(event.target.value)}
              data-testid="signup-last-name"
            />
          </div>
          <UsernameField
            value={username}
            onChange={(value) => {
              setUsername(value);
              setUsernameError(null);
            }}
            status={usernameStatus}
            serverError={usernameError}
            testId="signup-username"
          />
          <EmailField
            value={email}
            onValueChange={setEmail}
            data-testid="signup-email"
          />
          <PasswordField
            label={authMessages.signIn.password}
            autoComplete="new-password"
            value={password}
            onChange={(event) => {
              setPassword(event.target.value);
              setPasswordError(null);
            }}
            error={passwordError}
            data-testid="signup-password"
            footer={<PasswordRules password={password} testId="signup-password-rules" />}
          />
          {formError && <Banner tone="danger" testId="signup-error">{formError}</Banner>}
          <Button type="submit" variant="primary" size="lg" block loading={busy} disabled={!canSubmit} data-testid="signup-submit">
            {text.submit}
          </Button>
          <p className="vn-auth-legal" data-testid="signup-legal">
            By creating an account you agree to the{" "}
            <button type="button" className="vn-auth-link" data-testid="legal-terms" onClick={() => openLegal(LEGAL_LINKS.terms)}>
              Terms of Service
            </button>
            ,{" "}
            <button type="button" className="vn-auth-link" data-testid="legal-user-agreement" onClick={() => openLegal(LEGAL_LINKS.userAgreement)}>
              User Agreement
            </button>{" "}
            and{" "}
            <button type="button" className="vn-auth-link" data-testid="legal-privacy" onClick={() => openLegal(LEGAL_LINKS.privacy)}>
              Privacy Policy
            </button>
            .
          </p>
        </form>
        <p className="vn-auth-footer">
          {text.haveAccount}{" "}
          <Link className="vn-auth-link" to="/sign-in" data-testid="signup-signin-link">
            {text.signIn}
          </Link>
        </p>
      </AuthCard>
    </AuthLayout>
  );
}
