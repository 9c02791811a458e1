import type { TotpSetupResponse } from "@velorn/shared";
import { ShieldCheck, ShieldOff } from "lucide-react";
import { useState } from "react";
import { getServices } from "../../api/services";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { OtpInput } from "../../design/OtpInput";
import { authErrorMessage } from "../auth-error-message";
import { refreshMe, useSignedInUser } from "./account-settings";
import { CodePrompt } from "./CodePrompt";
import { RecoveryCodesPanel } from "./RecoveryCodesPanel";

// The authenticator secret and the recovery codes live only in this state: shown once, never stored
// or logged, and gone when the view moves on or the pane closes.
type View =
  | { kind: "idle" }
  | { kind: "setup"; setup: TotpSetupResponse }
  | { kind: "codes"; codes: string[]; from: "enable" | "regenerate" }
  | { kind: "disable" }
  | { kind: "regenerate" };

const DONE_TOAST = { enable: "Two-factor authentication is on", regenerate: "Recovery codes replaced" } as const;

export function TwoFactorSection() {
  const user = useSignedInUser();
  const toast = useToast();
  const [view, setView] = useState<View>({ kind: "idle" });
  const [code, setCode] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!user) return null;
  const on = user.mfa.totpEnabled;

  /** One server step: busy meanwhile, the error cleared first; a failure is shown and leaves the view. */
  const step = async (work: () => Promise<void>) => {
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      setError(authErrorMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  const api = () => getServices().api;
  const startSetup = () => step(async () => setView({ kind: "setup", setup: await api().me.totpSetup() }));

  const confirmSetup = (typed: string) => {
    if (typed.length !== 6 || busy) return;
    setCode("");
    return step(async () => {
      const { recoveryCodes } = await api().me.totpEnable(typed);
      setView({ kind: "codes", codes: recoveryCodes, from: "enable" });
      // The codes stay on screen even when the fresh user record cannot be fetched.
      await refreshMe();
    });
  };

  const disable = (typed: string) =>
    step(async () => {
      await api().me.totpDisable(typed);
      await refreshMe();
      setView({ kind: "idle" });
      toast("Two-factor authentication is off", "success");
    });

  const regenerate = (typed: string) =>
    step(async () => {
      const { recoveryCodes } = await api().me.regenerateRecoveryCodes(typed);
      setView({ kind: "codes", codes: recoveryCodes, from: "regenerate" });
    });

  const backToIdle = () => {
    setError(null);
    setCode("");
    setView({ kind: "idle" });
  };

  const errorBanner = error && view.kind !== "disable" && view.kind !== "regenerate" ? <Banner tone="danger" testId="tfa-error">{error}</Banner> : null;

  return (
    <section className="vn-account-section" data-testid="tfa-section">
      <h3 className="vn-account-section__heading">Two-factor authentication</h3>
      <p className="vn-tfa-status" data-testid="tfa-status">
        {on ? <ShieldCheck size={16} aria-hidden="true" /> : <ShieldOff size={16} aria-hidden="true" />}
        <span className={on ? "vn-tfa-status__state vn-tfa-status__state--on" : "vn-tfa-status__state"}>{on ? "On" : "Off"}</span>
        <span>{" · "}</span>
        <span>
          {on ? "Signing in with a password also asks for a code from your authenticator app." : "Add a code from an authenticator app to password sign-ins."}
        </span>
      </p>

      {view.kind === "idle" && (
        <>
          {errorBanner}
          <div className="vn-account-section__actions vn-account-section__actions--start">
            {on ? (
              <>
                <Button onClick={() => setView({ kind: "regenerate" })} data-testid="tfa-regenerate">
                  New recovery codes
                </Button>
                <Button variant="danger" onClick={() => setView({ kind: "disable" })} data-testid="tfa-disable">
                  Turn off
                </Button>
              </>
            ) : (
              <Button variant="primary" loading={busy} onClick={() => void startSetup()} data-testid="tfa-enable">
                Turn on two-factor
              </Button>
            )}
          </div>
        </>
      )}

      {view.kind === "setup" && (
        <form
          className="vn-tfa-setup"
          data-testid="tfa-setup"
          onSubmit={(event) => {
            event.preventDefault();
            void confirmSetup(code);
          }}
          noValidate
        >
          <p className="vn-account-section__text">
            Scan this QR code with your authenticator app (Google Authenticator, 1Password, Authy, …), or enter the key by hand. Then type the
            6-digit code it shows.
          </p>
          <div className="vn-tfa-setup__key">
            <img className="vn-tfa-setup__qr" src={view.setup.qrDataUrl} alt="QR code for your authenticator app" data-testid="tfa-qr" />
            <div className="vn-tfa-setup__secret">
              <span className="vn-tfa-setup__label">Setup key</span>
              <code className="vn-tfa-setup__value" data-testid="tfa-secret">
                {view.setup.secret}
              </code>
            </div>
          </div>
          <OtpInput value={code} onChange={setCode} onComplete={(full) => void confirmSetup(full)} disabled={busy} testId="tfa-code" />
          {errorBanner}
          <div className="vn-account-section__actions">
            <Button variant="ghost" disabled={busy} onClick={backToIdle} data-testid="tfa-cancel">
              Cancel
            </Button>
            <Button type="submit" variant="primary" loading={busy} disabled={code.length !== 6} data-testid="tfa-confirm">
              Turn on
            </Button>
          </div>
        </form>
      )}

      {view.kind === "disable" && (
        <CodePrompt submitLabel="Turn off two-factor" busy={busy} error={error} onSubmit={(typed) => void disable(typed)} onCancel={backToIdle} />
      )}
      {view.kind === "regenerate" && (
        <CodePrompt submitLabel="Replace recovery codes" busy={busy} error={error} onSubmit={(typed) => void regenerate(typed)} onCancel={backToIdle} />
      )}

      {view.kind === "codes" && (
        <>
          {errorBanner}
          <RecoveryCodesPanel
            codes={view.codes}
            onDone={() => {
              toast(DONE_TOAST[view.from], "success");
              backToIdle();
            }}
          />
        </>
      )}
    </section>
  );
}
