import type { InvitableRole, MemberDto, WorkspaceDto } from "@velorn/shared";
import { thrownMessage } from "@velorn/shared";
import { MoreHorizontal, Shield, ShieldCheck, UserPlus } from "lucide-react";
import { useState } from "react";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { authErrorMessage } from "../../account/auth-error-message";
import { authStore } from "../../account/auth-store";
import type { ReviewedMember } from "../../crypto/member-key-pins";
import { shownSafetyCode } from "../../crypto/safety-code";
import { unlockedPublicKey } from "../../crypto/unlocked-identity";
import { ownSafetyCodeAdvice, theirSafetyCodeAdvice } from "../safety-code-advice";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { ConfirmDialog } from "../../design/ConfirmDialog";
import { DropdownMenu } from "../../design/DropdownMenu";
import { IconButton } from "../../design/IconButton";
import { Select } from "../../design/Select";
import { Spinner } from "../../design/Spinner";
import { useToast } from "../../design/Toast";
import { Tooltip } from "../../design/Tooltip";
import type { MenuEntry } from "../../design/menu-entries";
import { InviteDialog } from "../dialogs/InviteDialog";
import { sharedAccessMessage } from "../key-grants";
import { memberDisplayName, memberInitials, sortMembers } from "../member-display";
import { assignableRoles, canLeave, canManageMember, canManageWorkspace, canTransferTo, ROLE_LABELS } from "../roles";
import { useMemberMutations, useMembers } from "../workspace-queries";

type Pending = { action: "remove" | "transfer"; member: MemberDto } | { action: "leave" };

const CONFIRMATIONS = {
  remove: {
    title: "Remove member?",
    message: (name: string) => `${name} will lose access to this workspace right away.`,
    button: "Remove",
    done: (name: string) => `${name} was removed`,
  },
  transfer: {
    title: "Transfer ownership?",
    message: (name: string) => `${name} becomes the owner and you become an admin.`,
    button: "Transfer",
    done: (name: string) => `${name} is now the owner`,
  },
  leave: {
    title: "Leave workspace?",
    message: () => "You'll lose access to this workspace. Someone will have to invite you again.",
    button: "Leave",
    done: () => "You left the workspace",
  },
} as const;

export function WorkspaceMembersTab({ workspace, onLeft }: { workspace: WorkspaceDto; onLeft: () => void }) {
  const toast = useToast();
  const navigate = useNavigate();
  const userId = useStore(authStore, (state) => state.user?.id);
  const members = useMembers(workspace.id);
  const mutations = useMemberMutations(workspace.id);
  const [inviting, setInviting] = useState(false);
  const [pending, setPending] = useState<Pending | null>(null);
  const [busy, setBusy] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);
  const role = workspace.role;
  const manages = canManageWorkspace(role) && workspace.memberStatus === "active";
  const roles = assignableRoles(role);
  // The user's own code is that of the key this device unlocked: the one in the server's list is only
  // what the server says, and a server that lists its own key for someone could show them its code.
  const ownKey = unlockedPublicKey();

  const changeRole = async (member: MemberDto, next: InvitableRole) => {
    try {
      await mutations.updateRole.mutateAsync({ userId: member.userId, role: next });
    } catch (error) {
      toast(authErrorMessage(error), "danger");
    }
  };

  // The admin vouches for the public key shown in the row: the key is sealed to that one, whatever
  // the server lists by the time the grant goes out.
  const grant = async (member: ReviewedMember) => {
    setConfirming(member.userId);
    try {
      const { granted, skipped } = await mutations.grant.mutateAsync(member);
      if (granted > 0) toast(sharedAccessMessage(granted), "success");
      for (const { error } of skipped) toast(error.message, "danger");
    } catch (error) {
      toast(authErrorMessage(error), "danger");
    } finally {
      setConfirming(null);
    }
  };

  const confirmKey = async (member: ReviewedMember) => {
    setConfirming(member.userId);
    try {
      await mutations.confirmKey.mutateAsync(member);
    } catch (error) {
      toast(authErrorMessage(error), "danger");
    } finally {
      setConfirming(null);
    }
  };

  const confirm = async () => {
    if (!pending) return;
    const name = pending.action === "leave" ? "" : memberDisplayName(pending.member);
    setBusy(true);
    try {
      if (pending.action === "remove") await mutations.remove.mutateAsync(pending.member.userId);
      else if (pending.action === "transfer") await mutations.transfer.mutateAsync(pending.member.userId);
      else await mutations.leave.mutateAsync();
      toast(CONFIRMATIONS[pending.action].done(name), "success");
      setPending(null);
      if (pending.action === "leave") {
        onLeft();
        navigate("/home");
      }
    } catch (error) {
      toast(authErrorMessage(error), "danger");
    } finally {
      setBusy(false);
    }
  };

  const actionsFor = (member: MemberDto): MenuEntry[] => [
    ...(canTransferTo(role, member)
      ? [{ label: "Transfer ownership", onSelect: () => setPending({ action: "transfer", member }), testId: "member-transfer" }]
      : []),
    ...(canManageMember(role, member.role)
      ? [{ label: "Remove from workspace", danger: true, onSelect: () => setPending({ action: "remove", member }), testId: "member-remove" }]
      : []),
  ];

  const confirmation = pending && CONFIRMATIONS[pending.action];
  const pendingName = pending && pending.action !== "leave" ? memberDisplayName(pending.member) : "";

  return (
    <div className="vn-workspace-settings__sections">
      {canManageWorkspace(role) && (
        <div>
          <Button variant="secondary" leftIcon={<UserPlus size={14} aria-hidden="true" />} onClick={() => setInviting(true)} data-testid="members-invite">
            Invite people
          </Button>
        </div>
      )}
      {members.isPending && <Spinner />}
      {members.isError && <Banner tone="danger">{authErrorMessage(members.error)}</Banner>}
      {members.data && (
        <ul className="vn-workspace-settings__rows" data-testid="members-list">
          {sortMembers(members.data).map((member) => {
            const isUser = member.userId === userId;
            const actions = isUser ? [] : actionsFor(member);
            const picksRole = !isUser && canManageMember(role, member.role) && roles.length > 0;
            const codeKey = isUser ? ownKey : member.publicKey;
            return (
              <li key={member.userId} className="vn-workspace-settings__row" data-testid="member-row">
                <span className="vn-workspace-settings__avatar" aria-hidden="true">
                  {memberInitials(member)}
                </span>
                <div className="vn-workspace-settings__who">
                  <span className="vn-workspace-settings__primary">
                    {memberDisplayName(member)}
                    {isUser && <span className="vn-workspace-settings__you"> (you)</span>}
                  </span>
                  <span className="vn-workspace-settings__secondary">{member.email}</span>
                  {member.status === "pending_key" && <span className="vn-workspace-settings__waiting">Waiting for access</span>}
                  {member.keyChanged && (
                    <span className="vn-workspace-settings__key-changed" data-testid="member-key-changed">
                      This member's encryption key changed
                    </span>
                  )}
                  {isUser && ownKey !== null && member.publicKey !== ownKey && (
                    <span className="vn-workspace-settings__key-changed" data-testid="member-own-key-differs">
                      The server lists another encryption key for you than this device's: the code others see for you is not yours
                    </span>
                  )}
                </div>
                {codeKey && <SafetyCodeShield publicKey={codeKey} isUser={isUser} waiting={member.status === "pending_key"} />}
                {picksRole && member.role !== "owner" ? (
                  <Select<InvitableRole>
                    value={member.role}
                    onChange={(next) => void changeRole(member, next)}
                    options={roles.map((value) => ({ value, label: ROLE_LABELS[value] }))}
                    ariaLabel={`Role of ${memberDisplayName(member)}`}
                    testId="member-role"
                    width={120}
                  />
                ) : (
                  <span className="vn-workspace-settings__role" data-testid="member-role-label">
                    {ROLE_LABELS[member.role]}
                  </span>
                )}
                <span className="vn-workspace-settings__actions">
                  {isUser && canLeave(role) && (
                    <Button variant="ghost" size="sm" onClick={() => setPending({ action: "leave" })} data-testid="member-leave">
                      Leave
                    </Button>
                  )}
                  {actions.length > 0 && (
                    <DropdownMenu align="end" entries={actions} trigger={<IconButton label="Member actions" icon={<MoreHorizontal size={16} />} data-testid="member-actions" />} />
                  )}
                </span>
                {manages && !isUser && member.publicKey && (member.status === "pending_key" || member.keyChanged) && (
                  <MemberKeyCheck
                    publicKey={member.publicKey}
                    action={member.status === "pending_key" ? "Grant access" : "Confirm key"}
                    testId={member.status === "pending_key" ? "member-grant" : "member-key-confirm"}
                    busy={confirming === member.userId}
                    disabled={confirming !== null}
                    onConfirm={() => void (member.status === "pending_key" ? grant(member) : confirmKey(member))}
                  />
                )}
              </li>
            );
          })}
        </ul>
      )}
      <InviteDialog open={inviting} onOpenChange={setInviting} workspaceId={workspace.id} role={role} />
      {confirmation && (
        <ConfirmDialog
          open
          onOpenChange={(open) => !open && setPending(null)}
          title={confirmation.title}
          message={confirmation.message(pendingName)}
          confirmLabel={confirmation.button}
          onConfirm={() => void confirm()}
          busy={busy}
          testId="member-confirm"
        />
      )}
    </div>
  );
}

const compareAdvice = (isUser: boolean) => (isUser ? ownSafetyCodeAdvice : theirSafetyCodeAdvice);

interface MemberKeyCheckProps {
  publicKey: string;
  action: string;
  testId: string;
  busy: boolean;
  disabled: boolean;
  onConfirm: () => void;
}

/** The member's safety code in full, with the one action that trusts their key: no key is granted unseen. */
function MemberKeyCheck({ publicKey, action, testId, busy, disabled, onConfirm }: MemberKeyCheckProps) {
  return (
    <div className="vn-workspace-settings__key-check">
      <span className="vn-workspace-settings__key-code">
        <span className="vn-workspace-settings__key-label">Safety code</span>
        <code className="vn-safety-code__digits" data-testid="member-key-code">
          {shownSafetyCode(publicKey)}
        </code>
        <span className="vn-workspace-settings__key-advice">{compareAdvice(false)}</span>
      </span>
      <Button variant="primary" size="sm" loading={busy} disabled={disabled} onClick={onConfirm} data-testid={testId}>
        {action}
      </Button>
    </div>
  );
}

/** The member's safety code on hover; green once the member is active, neutral while nobody has confirmed them yet. */
function SafetyCodeShield({ publicKey, isUser, waiting }: { publicKey: string; isUser: boolean; waiting: boolean }) {
  const code = shownSafetyCode(publicKey);
  const Icon = waiting ? Shield : ShieldCheck;
  return (
    <Tooltip
      content={
        <span className="vn-safety-code">
          <strong>Safety code</strong>
          <code className="vn-safety-code__digits">{code}</code>
          <span>{compareAdvice(isUser)}</span>
        </span>
      }
    >
      <button
        type="button"
        className={`vn-workspace-settings__shield${waiting ? " vn-workspace-settings__shield--waiting" : ""}`}
        aria-label="Safety code"
        data-testid="member-safety-code"
      >
        <Icon size={16} aria-hidden="true" />
      </button>
    </Tooltip>
  );
}
