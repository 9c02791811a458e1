import { FingerprintPattern, GitFork, Globe } from "lucide-react";
import { useState, type FormEvent, type ReactNode } from "react";
import { Link, useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { isApiError } from "../../api/api-error";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { Spinner } from "../../design/Spinner";
import { useToast } from "../../design/Toast";
import { PasswordField } from "../../design/PasswordField";
import { authErrorMessage } from "../auth-error-message";
import { authMessages } from "../auth-messages";
import { cancelBrowserSignIn, reopenBrowserSignIn, startBrowserSignIn } from "../browser-sign-in";
import { isEmailLike } from "../field-rules";
import { authStore } from "../auth-store";
import { signInWithPassword } from "../session-operations";
import { browserSignInStore, type BrowserSignInMethod } from "../sign-in-stores";
import { AuthCard, AuthLayout } from "./AuthLayout";
import { EmailField } from "./EmailField";

const text = authMessages.signIn;

function BrowserWaitingCard({ completing }: { completing: boolean }) {
  return (
    <AuthCard title={text.waitingTitle} centered>
      <div className="vn-auth-waiting" data-testid="signin-browser-waiting">
        <Spinner size={24} />
        <p className="vn-auth-card__subtitle">{completing ? text.completing : text.waitingBody}</p>
        <div className="vn-auth-waiting__actions">
          <Button data-testid="signin-browser-reopen" disabled={completing} onClick={() => void reopenBrowserSignIn().catch(() => undefined)}>
            {text.openAgain}
          </Button>
          <Button variant="ghost" data-testid="signin-browser-cancel" disabled={completing} onClick={cancelBrowserSignIn}>
            {text.cancel}
          </Button>
        </div>
      </div>
    </AuthCard>
  );
}

const BROWSER_METHODS: ReadonlyArray<{ method: BrowserSignInMethod; label: string; icon: ReactNode }> = [
  { method: "google", label: text.google, icon: <Globe size={16} aria-hidden="true" /> },
  { method: "github", label: text.github, icon: <GitFork size={16} aria-hidden="true" /> },
  { method: "passkey", label: text.passkey, icon: <FingerprintPattern size={16} aria-hidden="true" /> },
];

export function SignInScreen() {
  const navigate = useNavigate();
  const toast = useToast();
  const { pending, completing, error: browserError } = useStore(browserSignInStore);
  const sessionEnded = useStore(authStore, (state) => state.sessionEnded);
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [fieldErrors, setFieldErrors] = useState<{ email?: string; password?: string }>({});
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const startBrowser = async (method: BrowserSignInMethod) => {
    setFormError(null);
    try {
      await startBrowserSignIn(method);
    } catch (failure) {
      cancelBrowserSignIn();
      setFormError(authErrorMessage(failure));
    }
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const trimmed = email.trim();
    const errors = {
      email: isEmailLike(trimmed) ? undefined : text.invalidEmail,
      password: password === "" ? text.passwordRequired : undefined,
    };
    setFieldErrors(errors);
    if (errors.email || errors.password) return;
    setFormError(null);
    setBusy(true);
    try {
      const challenge = await signInWithPassword(trimmed, password);
      navigate(challenge ? "/mfa" : "/home", { replace: true });
    } catch (failure) {
      setBusy(false);
      if (isApiError(failure, "EMAIL_NOT_VERIFIED")) {
        toast(text.sentCode, "info");
        navigate(`/verify-email?${new URLSearchParams({ email: trimmed.toLowerCase() })}`);
        return;
      }
      setFormError(authErrorMessage(failure));
    }
  };

  if (pending) {
    return (
      <AuthLayout>
        <BrowserWaitingCard completing={completing} />
      </AuthLayout>
    );
  }

  return (
    <AuthLayout>
      <AuthCard title={text.title}>
        {sessionEnded && <Banner tone="warning" testId="signin-session-ended">{authMessages.sessionEnded}</Banner>}
        {browserError !== null && <Banner tone="danger" testId="signin-browser-error">{text.browserFailed}</Banner>}
        <div className="vn-auth-stack">
          {BROWSER_METHODS.map(({ method, label, icon }) => (
            <Button key={method} block size="lg" leftIcon={icon} data-testid={`signin-${method}`} onClick={() => void startBrowser(method)}>
              {label}
            </Button>
          ))}
        </div>
        <div className="vn-auth-divider" role="separator">
          <span>{text.or}</span>
        </div>
        <form className="vn-auth-form" onSubmit={(event) => void submit(event)} noValidate>
          <EmailField
            value={email}
            onValueChange={setEmail}
            error={fieldErrors.email}
            data-testid="signin-email"
            autoFocus
          />
          <PasswordField
            label={text.password}
            value={password}
            onChange={(event) => setPassword(event.target.value)}
            error={fieldErrors.password}
            data-testid="signin-password"
          />
          <Link className="vn-auth-link vn-auth-form__forgot" to="/forgot-password" data-testid="signin-forgot-link">
            {text.forgot}
          </Link>
          {formError && <Banner tone="danger" testId="signin-error">{formError}</Banner>}
          <Button type="submit" variant="primary" size="lg" block loading={busy} data-testid="signin-submit">
            {text.submit}
          </Button>
        </form>
        <p className="vn-auth-footer">
          {text.noAccount}{" "}
          <Link className="vn-auth-link" to="/sign-up" data-testid="signin-signup-link">
            {text.create}
          </Link>
        </p>
      </AuthCard>
    </AuthLayout>
  );
}
