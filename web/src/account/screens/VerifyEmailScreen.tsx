import { useState, type FormEvent } from "react";
import { Navigate, useNavigate, useSearchParams } from "react-router-dom";
import { isApiError } from "../../api/api-error";
import { getServices } from "../../api/services";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { OtpInput } from "../../design/OtpInput";
import { PasswordField } from "../../design/PasswordField";
import { authErrorMessage } from "../auth-error-message";
import { useCodeSubmission } from "../use-code-submission";
import { authMessages } from "../auth-messages";
import { forgetPendingPassword, rememberPendingPassword } from "../pending-password";
import { completeSignup } from "../session-operations";
import { useCountdown } from "../use-countdown";
import { AuthCard, AuthLayout } from "./AuthLayout";
import { otpFailureMessage } from "./otp-failure";

const text = authMessages.verify;
export const RESEND_COOLDOWN_SEC = 60;

export function VerifyEmailScreen() {
  const [params] = useSearchParams();
  const email = params.get("email");
  const navigate = useNavigate();
  const toast = useToast();
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [expired, setExpired] = useState(false);
  // Shown once the server asks for the sign-up's password, which this screen no longer holds (after a restart).
  const [askPassword, setAskPassword] = useState(false);
  const [password, setPassword] = useState("");
  const { busy, run } = useCodeSubmission();
  const countdown = useCountdown(RESEND_COOLDOWN_SEC);
  const resending = useCodeSubmission();
  if (!email) return <Navigate to="/sign-up" replace />;

  const submit = async (value: string) => {
    if (value.length !== 6 || (askPassword && password === "")) return;
    await run(
      async () => {
        setError(null);
        if (askPassword) {
          rememberPendingPassword(password);
          await completeSignup(email, value, password);
        } else {
          await completeSignup(email, value);
        }
        navigate("/onboarding/workspace", { replace: true });
      },
      (failure) => {
        // The code was not checked: it stays for the password to go with it.
        if (isApiError(failure, "PASSWORD_REQUIRED")) {
          setAskPassword(true);
          return;
        }
        setCode("");
        const outcome = otpFailureMessage(failure);
        setError(outcome.message);
        if (outcome.expired) setExpired(true);
      },
    );
  };

  const resend = () =>
    resending.run(
      async () => {
        const reply = await getServices().api.auth.resendOtp({ email, purpose: "signup" });
        countdown.restart(reply.resendAvailableInSec);
        setExpired(false);
        setError(null);
        toast(text.newCode, "success");
      },
      (failure) => setError(authErrorMessage(failure)),
    );

  const waiting = countdown.remaining > 0 && !expired;
  return (
    <AuthLayout>
      <AuthCard
        title={text.title}
        subtitle={
          <>
            {text.sentTo} <strong>{email}</strong>
          </>
        }
      >
        <form
          className="vn-auth-form"
          noValidate
          onSubmit={(event: FormEvent) => {
            event.preventDefault();
            void submit(code);
          }}
        >
          <OtpInput value={code} onChange={setCode} onComplete={(value) => void submit(value)} disabled={busy} testId="verify-otp" />
          {askPassword && (
            <PasswordField
              label={text.password}
              hint={text.passwordHint}
              value={password}
              onChange={(event) => setPassword(event.target.value)}
              autoFocus
              data-testid="verify-password"
            />
          )}
          {error && <Banner tone="danger" testId="verify-error">{error}</Banner>}
          <Button
            type="submit"
            variant="primary"
            size="lg"
            block
            loading={busy}
            disabled={code.length !== 6 || (askPassword && password === "")}
            data-testid="verify-submit"
          >
            {text.submit}
          </Button>
        </form>
        <p className="vn-auth-footer">
          {text.didntGet}{" "}
          <button type="button" className="vn-auth-link" data-testid="verify-resend" disabled={waiting || resending.busy} onClick={() => void resend()}>
            {waiting ? text.resendIn(countdown.label) : text.resend}
          </button>
        </p>
        <p className="vn-auth-footer">
          <button type="button" className="vn-auth-link" data-testid="verify-back" onClick={() => {
              forgetPendingPassword();
              navigate("/sign-up");
            }}>
            {text.wrongEmail}
          </button>
        </p>
      </AuthCard>
    </AuthLayout>
  );
}
