import { useState, type FormEvent } from "react";
import { Link, Navigate, useNavigate, useSearchParams } from "react-router-dom";
import { getServices } from "../../api/services";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { OtpInput } from "../../design/OtpInput";
import { PasswordField } from "../../design/PasswordField";
import { authErrorMessage } from "../auth-error-message";
import { authMessages } from "../auth-messages";
import { isPasswordAcceptable } from "../field-rules";
import { useCodeSubmission } from "../use-code-submission";
import { useCountdown } from "../use-countdown";
import { AuthCard, AuthLayout } from "./AuthLayout";
import { otpFailureMessage } from "./otp-failure";
import { PasswordRules } from "./PasswordRules";
import { RESEND_COOLDOWN_SEC } from "./VerifyEmailScreen";

const text = authMessages.reset;

export function ResetPasswordScreen() {
  const [params] = useSearchParams();
  const email = params.get("email");
  const navigate = useNavigate();
  const toast = useToast();
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const countdown = useCountdown(RESEND_COOLDOWN_SEC);
  const resending = useCodeSubmission();
  if (!email) return <Navigate to="/forgot-password" replace />;

  const canSubmit = code.length === 6 && isPasswordAcceptable(password, email) && !busy;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSubmit) return;
    setBusy(true);
    setError(null);
    try {
      await getServices().api.auth.resetPassword({ email, code, newPassword: password });
      toast(text.done, "success");
      navigate("/sign-in", { replace: true });
    } catch (failure) {
      setBusy(false);
      const outcome = otpFailureMessage(failure);
      if (outcome.codeRefused) setCode("");
      setError(outcome.message);
    }
  };

  const resend = () =>
    resending.run(
      async () => {
        const reply = await getServices().api.auth.resendOtp({ email, purpose: "password_reset" });
        countdown.restart(reply.resendAvailableInSec);
        setError(null);
        toast(authMessages.verify.newCode, "success");
      },
      (failure) => setError(authErrorMessage(failure)),
    );

  return (
    <AuthLayout>
      <AuthCard
        title={text.title}
        subtitle={
          <>
            {authMessages.verify.sentTo} <strong>{email}</strong>
          </>
        }
      >
        <form className="vn-auth-form" onSubmit={(event) => void submit(event)} noValidate>
          <OtpInput value={code} onChange={setCode} disabled={busy} testId="reset-otp" />
          <PasswordField
            label={text.newPassword}
            autoComplete="new-password"
            value={password}
            onChange={(event) => setPassword(event.target.value)}
            data-testid="reset-password"
            footer={<PasswordRules password={password} testId="reset-password-rules" />}
          />
          {error && <Banner tone="danger" testId="reset-error">{error}</Banner>}
          <Button type="submit" variant="primary" size="lg" block loading={busy} disabled={!canSubmit} data-testid="reset-submit">
            {text.submit}
          </Button>
        </form>
        <p className="vn-auth-footer">
          {authMessages.verify.didntGet}{" "}
          <button type="button" className="vn-auth-link" data-testid="reset-resend" disabled={countdown.remaining > 0 || resending.busy} onClick={() => void resend()}>
            {countdown.remaining > 0 ? authMessages.verify.resendIn(countdown.label) : authMessages.verify.resend}
          </button>
        </p>
        <p className="vn-auth-footer">
          <Link className="vn-auth-link" to="/sign-in">
            {authMessages.forgot.back}
          </Link>
        </p>
      </AuthCard>
    </AuthLayout>
  );
}
