import { useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { authStore } from "../../account/auth-store";
import { AuthCard, AuthLayout } from "../../account/screens/AuthLayout";
import { getServices } from "../../api/services";
import { Button } from "../../design/Button";
import { Spinner } from "../../design/Spinner";
import { shownSafetyCode } from "../../crypto/safety-code";
import { unlockedPublicKey } from "../../crypto/unlocked-identity";
import { invitationCalls } from "../invitations/invitation-label";
import { waitingSafetyCodeAdvice } from "../safety-code-advice";
import { queryKeys, useInvitedName } from "../workspace-queries";
import "./waiting-for-access.css";

export const ACCESS_POLL_MS = 10_000;

/** Whether the server holds a key grant for the user yet; a failed answer counts as none. */
async function keyGranted(workspaceId: string): Promise<boolean> {
  try {
    return (await getServices().api.workspaceKeys.getMine(workspaceId)).keys.length > 0;
  } catch {
    return false;
  }
}

/** The workspace by the name its invitation carried, when it could carry one. */
const joinedText = (name: string | null) => (name === null ? "You joined this workspace." : `You joined ${invitationCalls(name)}.`);

/**
 * A member who joined before anyone could share the workspace key with them. The screen watches for
 * the grant; once it is there, the refreshed workspace list shows the user as active and the route
 * opens the workspace.
 */
export function WaitingForAccessScreen({ workspaceId, elsewhere }: { workspaceId: string; /** Where "Go to another workspace" leads. */ elsewhere: string }) {
  const navigate = useNavigate();
  const cache = useQueryClient();
  const userId = useStore(authStore, (state) => state.user?.id);
  const ownKey = unlockedPublicKey();
  const invitedName = useInvitedName(workspaceId).data ?? null;

  useEffect(() => {
    let stopped = false;
    const check = async () => {
      if ((await keyGranted(workspaceId)) && !stopped) await cache.invalidateQueries({ queryKey: queryKeys.workspaces(userId) });
    };
    void check();
    const timer = setInterval(() => void check(), ACCESS_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [workspaceId, cache, userId]);

  return (
    <AuthLayout testId="waiting-for-access">
      <AuthCard
        title="Waiting for access…"
        subtitle={`${joinedText(invitedName)} Its contents are end-to-end encrypted, so an owner or admin's app has to share the key with you. An owner or admin of this workspace needs to confirm you; ask one of them to open Velorn.`}
      >
        {ownKey && (
          <div className="vn-waiting-access__code" data-testid="waiting-safety-code">
            <span className="vn-waiting-access__code-label">Your safety code</span>
            <code className="vn-waiting-access__code-digits" data-testid="waiting-safety-code-digits">
              {shownSafetyCode(ownKey)}
            </code>
            <span className="vn-waiting-access__code-advice">{waitingSafetyCodeAdvice}</span>
          </div>
        )}
        <p className="vn-waiting-access__checking">
          <Spinner size={14} /> Checking every few seconds
        </p>
        <Button variant="secondary" block data-testid="waiting-for-access-home" onClick={() => navigate(elsewhere)}>
          Go to another workspace
        </Button>
      </AuthCard>
    </AuthLayout>
  );
}
