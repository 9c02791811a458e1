import { useState, type FormEvent } from "react";
import { Navigate, useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { isApiError } from "../../api/api-error";
import { getServices } from "../../api/services";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { OtpInput } from "../../design/OtpInput";
import { TextField } from "../../design/TextField";
import { authErrorMessage, retryAfterSeconds } from "../auth-error-message";
import { useCodeSubmission } from "../use-code-submission";
import { authMessages } from "../auth-messages";
import { dropMfaChallenge, verifyMfa } from "../session-operations";
import { mfaChallengeStore } from "../sign-in-stores";
import { useCountdown } from "../use-countdown";
import { AuthCard, AuthLayout } from "./AuthLayout";

const text = authMessages.mfa;
type Mode = "totp" | "recovery_code" | "email";

export function MfaScreen() {
  const held = useStore(mfaChallengeStore, (state) => state.challenge);
  const navigate = useNavigate();
  const toast = useToast();
  const [mode, setMode] = useState<Mode>("totp");
  const [code, setCode] = useState("");
  const [error, setError] = useState<string | null>(null);
  const { busy, run } = useCodeSubmission();
  const countdown = useCountdown(0);
  const mailing = useCodeSubmission();
  const [emailRefused, setEmailRefused] = useState(false);

  if (!held) return <Navigate to="/sign-in" replace />;
  // After a password reset by mailed code the server takes no e-mailed codes until the authenticator or a
  // recovery code has signed in; the challenge then leaves the method out.
  const emailOff = emailRefused || !held.challenge.methods.includes("email");

  const switchMode = (next: Mode) => {
    setMode(next);
    setCode("");
    setError(null);
  };

  const submit = async (value: string) => {
    const typed = mode === "recovery_code" ? value.trim().toLowerCase() : value;
    const ready = mode === "recovery_code" ? typed !== "" : typed.length === 6;
    if (!ready) return;
    await run(
      async () => {
        setError(null);
        await verifyMfa(mode, typed);
        navigate("/home", { replace: true });
      },
      (failure) => {
        setCode("");
        setError(authErrorMessage(failure));
      },
    );
  };

  const emailMe = () => {
    if (emailOff) {
      switchMode("email");
      return;
    }
    return mailing.run(
      async () => {
        const reply = await getServices().api.auth.mfaEmailSend(held.challenge.mfaToken);
        switchMode("email");
        countdown.restart(reply.resendAvailableInSec);
        toast(authMessages.verify.newCode, "success");
      },
      (failure) => {
        if (isApiError(failure, "FORBIDDEN") && failure.details.reason === "email_codes_off") {
          setEmailRefused(true);
          switchMode("email");
          return;
        }
        if (isApiError(failure, "RATE_LIMITED") || isApiError(failure, "OTP_RESEND_COOLDOWN")) countdown.restart(retryAfterSeconds(failure.details));
        setError(authErrorMessage(failure));
      },
    );
  };

  const emailModeOff = mode === "email" && emailOff;
  const subtitle =
    mode === "totp"
      ? text.subtitle(held.email)
      : mode === "email"
        ? emailOff
          ? text.emailOff
          : text.emailSubtitle(held.email)
        : text.recoverySubtitle;
  const canSubmit = (mode === "recovery_code" ? code.trim() !== "" : code.length === 6) && !busy && !emailModeOff;

  return (
    <AuthLayout>
      <AuthCard title={text.title} subtitle={subtitle}>
        <form
          className="vn-auth-form"
          noValidate
          onSubmit={(event: FormEvent) => {
            event.preventDefault();
            void submit(code);
          }}
        >
          {mode === "recovery_code" ? (
            <TextField
              label={text.recoveryCode}
              placeholder="abcd-efgh"
              value={code}
              onChange={(event) => setCode(event.target.value)}
              autoComplete="off"
              autoCapitalize="off"
              spellCheck={false}
              autoFocus
              data-testid="mfa-recovery"
            />
          ) : emailModeOff ? null : (
            <OtpInput key={mode} value={code} onChange={setCode} onComplete={(value) => void submit(value)} disabled={busy} testId="mfa-code" />
          )}
          {error && <Banner tone="danger" testId="mfa-error">{error}</Banner>}
          <Button type="submit" variant="primary" size="lg" block loading={busy} disabled={!canSubmit} data-testid="mfa-submit">
            {text.verify}
          </Button>
        </form>
        <p className="vn-auth-footer">
          {mode === "recovery_code" ? (
            <button type="button" className="vn-auth-link" data-testid="mfa-use-app" onClick={() => switchMode("totp")}>
              {text.useApp}
            </button>
          ) : (
            <button type="button" className="vn-auth-link" data-testid="mfa-use-recovery" onClick={() => switchMode("recovery_code")}>
              {text.useRecovery}
            </button>
          )}
          {" · "}
          <button type="button" className="vn-auth-link" data-testid="mfa-email" disabled={countdown.remaining > 0 || mailing.busy} onClick={() => void emailMe()}>
            {countdown.remaining > 0 ? text.resendIn(countdown.label) : text.emailMe}
          </button>
        </p>
        <p className="vn-auth-footer">
          <button
            type="button"
            className="vn-auth-link"
            data-testid="mfa-back"
            onClick={() => {
              dropMfaChallenge();
              navigate("/sign-in");
            }}
          >
            {text.back}
          </button>
        </p>
      </AuthCard>
    </AuthLayout>
  );
}
