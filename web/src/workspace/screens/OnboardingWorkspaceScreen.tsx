import { useState, type FormEvent } from "react";
import { useNavigate } from "react-router-dom";
import { authErrorMessage } from "../../account/auth-error-message";
import { AuthCard, AuthLayout } from "../../account/screens/AuthLayout";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { TextField } from "../../design/TextField";
import { useSignOutAndLeave } from "../../encryption/sign-out-and-leave";
import { PendingInvitations } from "../invitations/PendingInvitations";
import { WORKSPACE_NAME_MAX } from "../workspace-name";
import { useCreateWorkspace } from "../workspace-queries";

/** Where a new user starts: their first workspace, named by them. */
export function OnboardingWorkspaceScreen() {
  const navigate = useNavigate();
  const leave = useSignOutAndLeave();
  const create = useCreateWorkspace();
  const [name, setName] = useState("My Workspace");
  const [error, setError] = useState<string | null>(null);
  const empty = name.trim() === "";

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (empty || create.isPending) return;
    setError(null);
    try {
      const workspace = await create.mutateAsync(name);
      navigate(`/w/${workspace.id}`, { replace: true });
    } catch (failure) {
      setError(authErrorMessage(failure));
    }
  };

  return (
    <AuthLayout
      testId="onboarding-workspace"
      topRight={
        <button type="button" className="vn-auth-link" data-testid="onboarding-signout" onClick={() => void leave()}>
          Sign out
        </button>
      }
    >
      <AuthCard title="Create your workspace" subtitle="Workspaces hold your collections and requests. You can invite your team later.">
        <PendingInvitations />
        <form className="vn-auth-form" onSubmit={(event) => void submit(event)} noValidate>
          <TextField
            label="Workspace name"
            value={name}
            maxLength={WORKSPACE_NAME_MAX}
            onChange={(event) => setName(event.target.value)}
            disabled={create.isPending}
            autoFocus
            data-testid="onboarding-name"
          />
          {error && <Banner tone="danger" testId="onboarding-error">{error}</Banner>}
          <Button type="submit" variant="primary" size="lg" block loading={create.isPending} disabled={empty} data-testid="onboarding-submit">
            Create workspace
          </Button>
        </form>
      </AuthCard>
    </AuthLayout>
  );
}
