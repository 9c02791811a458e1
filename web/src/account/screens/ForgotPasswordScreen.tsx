import { useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";
import { getServices } from "../../api/services";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { authErrorMessage } from "../auth-error-message";
import { authMessages } from "../auth-messages";
import { isEmailLike } from "../field-rules";
import { AuthCard, AuthLayout } from "./AuthLayout";
import { EmailField } from "./EmailField";

const text = authMessages.forgot;

export function ForgotPasswordScreen() {
  const navigate = useNavigate();
  const toast = useToast();
  const [email, setEmail] = useState("");
  const [fieldError, setFieldError] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const address = email.trim().toLowerCase();
    if (!isEmailLike(address)) return setFieldError(authMessages.signIn.invalidEmail);
    setFieldError(null);
    setError(null);
    setBusy(true);
    try {
      await getServices().api.auth.forgotPassword({ email: address });
      toast(text.sent, "info");
      navigate(`/reset-password?${new URLSearchParams({ email: address })}`);
    } catch (failure) {
      setBusy(false);
      setError(authErrorMessage(failure));
    }
  };

  return (
    <AuthLayout>
      <AuthCard title={text.title} subtitle={text.description}>
        <form className="vn-auth-form" onSubmit={(event) => void submit(event)} noValidate>
          <EmailField
            value={email}
            onValueChange={setEmail}
            error={fieldError}
            data-testid="forgot-email"
            autoFocus
          />
          {error && <Banner tone="danger">{error}</Banner>}
          <Button type="submit" variant="primary" size="lg" block loading={busy} data-testid="forgot-submit">
            {text.submit}
          </Button>
        </form>
        <p className="vn-auth-footer">
          <Link className="vn-auth-link" to="/sign-in" data-testid="forgot-back">
            {text.back}
          </Link>
        </p>
      </AuthCard>
    </AuthLayout>
  );
}
