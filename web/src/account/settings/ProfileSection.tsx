import type { UserDto } from "@velorn/shared";
import { useEffect, useState, type FormEvent } from "react";
import { isApiError } from "../../api/api-error";
import { getServices } from "../../api/services";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { TextField } from "../../design/TextField";
import { authErrorMessage } from "../auth-error-message";
import { authMessages } from "../auth-messages";
import { usernameUsable } from "../field-rules";
import { UsernameField } from "../screens/UsernameField";
import { useUsernameStatus } from "../use-username-status";
import { profileChanges, setSignedInUser, useSignedInUser } from "./account-settings";

const draftOf = (user: UserDto) => ({ firstName: user.firstName, lastName: user.lastName, username: user.username });

export function ProfileSection() {
  const user = useSignedInUser();
  return user ? <ProfileForm user={user} /> : null;
}

function ProfileForm({ user }: { user: UserDto }) {
  const toast = useToast();
  const [draft, setDraft] = useState(() => draftOf(user));
  const [usernameError, setUsernameError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const status = useUsernameStatus(draft.username, user.username);

  // A new user record (a save, a refresh) starts the form again from what the server holds.
  useEffect(() => {
    setDraft(draftOf(user));
    setUsernameError(null);
  }, [user]);

  const changes = profileChanges(user, draft);
  const canSave = Object.keys(changes).length > 0 && draft.firstName.trim() !== "" && usernameUsable(status) && !busy;

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    setBusy(true);
    try {
      setSignedInUser(await getServices().api.me.update(changes));
      toast("Profile updated", "success");
    } catch (failure) {
      if (isApiError(failure, "USERNAME_TAKEN")) setUsernameError(authMessages.signUp.usernameTaken);
      else toast(authErrorMessage(failure), "danger");
    } finally {
      setBusy(false);
    }
  };

  return (
    <form className="vn-account-section" onSubmit={(event) => void save(event)} noValidate>
      <h2 className="vn-settings-pane__heading">Account</h2>
      <div className="vn-account-row">
        <TextField
          label="First name"
          value={draft.firstName}
          maxLength={50}
          autoComplete="given-name"
          error={draft.firstName.trim() === "" ? "Enter your first name" : undefined}
          onChange={(event) => setDraft({ ...draft, firstName: event.target.value })}
          data-testid="settings-first-name"
        />
        <TextField
          label="Last name"
          value={draft.lastName}
          maxLength={50}
          placeholder="Optional"
          autoComplete="family-name"
          onChange={(event) => setDraft({ ...draft, lastName: event.target.value })}
          data-testid="settings-last-name"
        />
      </div>
      <UsernameField
        value={draft.username}
        onChange={(username) => {
          setDraft({ ...draft, username });
          setUsernameError(null);
        }}
        status={status}
        serverError={usernameError}
        testId="settings-username"
      />
      <TextField label="Email" value={user.email} readOnly />
      <div className="vn-account-section__actions">
        <Button type="submit" variant="primary" loading={busy} disabled={!canSave} data-testid="settings-profile-save">
          Save changes
        </Button>
      </div>
    </form>
  );
}
