import type { SessionDto } from "@velorn/shared";
import { useQuery } from "@tanstack/react-query";
import { Globe, Laptop, Monitor, Smartphone } from "lucide-react";
import { useState } from "react";
import { getServices } from "../../api/services";
import { Button } from "../../design/Button";
import { ConfirmDialog } from "../../design/ConfirmDialog";
import { useToast } from "../../design/Toast";
import { authErrorMessage } from "../auth-error-message";
import { isBrowserSession, orderSessions, revokeOthersMessage, sessionDetails, useSignedInUser } from "./account-settings";

function SessionIcon({ session }: { session: SessionDto }) {
  const platform = session.device.platform;
  const Icon = isBrowserSession(session) ? Globe : platform === "ios" || platform === "android" ? Smartphone : platform === "macos" ? Laptop : Monitor;
  return <Icon size={16} className="vn-account-list__icon" aria-hidden="true" />;
}

export function SessionsSection() {
  const user = useSignedInUser();
  const toast = useToast();
  const sessions = useQuery({
    queryKey: ["me", "sessions", user?.id],
    queryFn: () => getServices().api.me.sessions.list(),
    enabled: user !== null,
    refetchOnWindowFocus: true,
  });
  const [revoking, setRevoking] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [revokingOthers, setRevokingOthers] = useState(false);

  const ordered = orderSessions(sessions.data?.sessions ?? []);
  const others = ordered.filter((session) => !session.current).length;

  const revoke = async (id: string) => {
    setRevoking(id);
    try {
      await getServices().api.me.sessions.revoke(id);
      toast("Signed out of that session", "success");
      await sessions.refetch();
    } catch (failure) {
      toast(authErrorMessage(failure), "danger");
    } finally {
      setRevoking(null);
    }
  };

  const revokeOthers = async () => {
    setRevokingOthers(true);
    try {
      await getServices().api.me.sessions.revokeOthers();
      setConfirming(false);
      toast("Signed out of all other sessions", "success");
      await sessions.refetch();
    } catch (failure) {
      toast(authErrorMessage(failure), "danger");
    } finally {
      setRevokingOthers(false);
    }
  };

  return (
    <section className="vn-account-section" data-testid="sessions-section">
      <h3 className="vn-account-section__heading">Sessions</h3>
      <p className="vn-account-section__text">Devices signed in to your account. Sign out of any you don’t recognise.</p>
      {ordered.length > 0 && (
        <ul className="vn-account-list">
          {ordered.map((session) => (
            <li key={session.id} className="vn-account-list__row" data-testid={`session-${session.id}`}>
              <SessionIcon session={session} />
              <div className="vn-account-list__main">
                <div className="vn-account-list__name">
                  <span>{session.device.name}</span>
                  {session.current && (
                    <span className="vn-account-badge vn-account-badge--accent" data-testid="session-current">
                      This device
                    </span>
                  )}
                </div>
                <div className="vn-account-list__details">{sessionDetails(session)}</div>
              </div>
              {!session.current && (
                <Button
                  size="sm"
                  loading={revoking === session.id}
                  onClick={() => void revoke(session.id)}
                  data-testid={`session-revoke-${session.id}`}
                >
                  Sign out
                </Button>
              )}
            </li>
          ))}
        </ul>
      )}
      <div className="vn-account-section__actions vn-account-section__actions--start">
        <Button variant="danger" disabled={others === 0} onClick={() => setConfirming(true)} data-testid="sessions-revoke-others">
          Sign out of all other sessions
        </Button>
      </div>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Sign out everywhere else?"
        message={revokeOthersMessage(others)}
        confirmLabel="Sign out others"
        busy={revokingOthers}
        onConfirm={() => void revokeOthers()}
        testId="sessions-revoke-others"
        dialogTestId="sessions-revoke-others-dialog"
      />
    </section>
  );
}
