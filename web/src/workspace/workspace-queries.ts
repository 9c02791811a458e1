import type { InvitableRole, MemberDto, WorkspaceDto } from "@velorn/shared";
import { useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { useEffect, useRef } from "react";
import { useStore } from "zustand";
import { authStore } from "../account/auth-store";
import { getServices } from "../api/services";
import type { ReviewedMember } from "../crypto/member-key-pins";
import { acceptInvitation, invitationFor, invitedWorkspaceName, myInvitations, type ShownInvitation } from "./invitations/invitation-names";
import { confirmMember, GRANT_POLL_MS, grantAccess, grantPendingMembers, reviewedMembers, type KeyGrantOutcome } from "./key-grants";
import { canManageWorkspace } from "./roles";
import { createWorkspace, deleteWorkspace, fetchWorkspaces, leaveWorkspace, renameWorkspace } from "./workspace-operations";

export const MY_INVITES_POLL_MS = 60_000;

export const queryKeys = {
  workspaces: (userId: string | undefined) => ["workspaces", userId] as const,
  members: (workspaceId: string) => ["members", workspaceId] as const,
  invites: (workspaceId: string) => ["invites", workspaceId] as const,
  myInvites: (userId: string | undefined) => ["invites", "mine", userId] as const,
  invitedName: (userId: string | undefined, workspaceId: string) => ["invitedName", userId, workspaceId] as const,
};

const useUserId = () => useStore(authStore, (state) => state.user?.id);

export function useWorkspaces() {
  const userId = useUserId();
  return useQuery({
    queryKey: queryKeys.workspaces(userId),
    queryFn: () => fetchWorkspaces(userId!),
    enabled: userId !== undefined,
  });
}

function updateCachedList(cache: QueryClient, userId: string | undefined, change: (list: WorkspaceDto[]) => WorkspaceDto[]) {
  cache.setQueryData<WorkspaceDto[]>(queryKeys.workspaces(userId), (list) => (list ? change(list) : list));
}

const replaceOrAppend = (workspace: WorkspaceDto) => (list: WorkspaceDto[]) =>
  list.some((entry) => entry.id === workspace.id)
    ? list.map((entry) => (entry.id === workspace.id ? workspace : entry))
    : [...list, workspace];

export function useCreateWorkspace() {
  const cache = useQueryClient();
  const userId = useUserId();
  return useMutation({
    mutationFn: (name: string) => createWorkspace(name),
    onSuccess: (created) => updateCachedList(cache, userId, replaceOrAppend(created)),
  });
}

export function useRenameWorkspace() {
  const cache = useQueryClient();
  const userId = useUserId();
  return useMutation({
    mutationFn: ({ id, name }: { id: string; name: string }) => renameWorkspace(id, name),
    onSuccess: (renamed) => updateCachedList(cache, userId, replaceOrAppend(renamed)),
  });
}

export function useDeleteWorkspace() {
  const cache = useQueryClient();
  const userId = useUserId();
  return useMutation({
    mutationFn: (id: string) => deleteWorkspace(userId!, id),
    onSuccess: () => cache.invalidateQueries({ queryKey: queryKeys.workspaces(userId) }),
  });
}

/**
 * The workspace's members with what this device knows of their keys. With `fetch` false it only
 * follows what others load, as the minute's key check does.
 */
export function useMembers(workspaceId: string, { fetch = true }: { fetch?: boolean } = {}) {
  const userId = useUserId();
  return useQuery<ReviewedMember[]>({
    queryKey: queryKeys.members(workspaceId),
    queryFn: () => reviewedMembers(userId!, workspaceId),
    enabled: fetch && userId !== undefined,
  });
}

/**
 * The workspace's pending invitations. An invitation someone accepted leaves the list as they join
 * the members, so whenever the members this device knows of change (the minute's key check keeps
 * them fresh), the invitations are asked for again.
 */
export function useWorkspaceInvites(workspaceId: string, enabled = true) {
  const cache = useQueryClient();
  const members = useMembers(workspaceId, { fetch: false });
  const memberIds = members.data?.map((member) => member.userId).sort().join(" ");
  const seen = useRef(memberIds);
  useEffect(() => {
    if (memberIds === seen.current) return;
    const before = seen.current;
    seen.current = memberIds;
    if (before !== undefined) void cache.invalidateQueries({ queryKey: queryKeys.invites(workspaceId) });
  }, [memberIds, workspaceId, cache]);
  return useQuery({
    queryKey: queryKeys.invites(workspaceId),
    queryFn: async () => (await getServices().api.invites.listForWorkspace(workspaceId)).invites,
    enabled,
  });
}

/**
 * The user's own invitations; not asked for while the session runs offline on cached data. With
 * `eager`, asked each time the caller appears and each time the user comes back to the window,
 * however fresh the cached answer: a screen without a workspace has no pulls to bring one sooner.
 */
export function useMyInvites({ eager = false }: { eager?: boolean } = {}) {
  const userId = useUserId();
  const offline = useStore(authStore, (state) => state.offline);
  return useQuery({
    queryKey: queryKeys.myInvites(userId),
    queryFn: myInvitations,
    enabled: userId !== undefined && !offline,
    refetchInterval: MY_INVITES_POLL_MS,
    refetchOnWindowFocus: eager ? "always" : true,
    refetchOnMount: eager ? "always" : true,
  });
}

export function useMemberMutations(workspaceId: string) {
  const cache = useQueryClient();
  const userId = useUserId();
  const { api } = getServices();
  const refresh = (...keys: (readonly unknown[])[]) => () => Promise.all(keys.map((queryKey) => cache.invalidateQueries({ queryKey })));
  const membersAndInvites = refresh(queryKeys.members(workspaceId), queryKeys.invites(workspaceId));
  return {
    updateRole: useMutation({
      mutationFn: ({ userId: member, role }: { userId: string; role: InvitableRole }) => api.members.updateRole(workspaceId, member, role),
      onSuccess: membersAndInvites,
    }),
    remove: useMutation({ mutationFn: (member: string) => api.members.remove(workspaceId, member), onSuccess: membersAndInvites }),
    leave: useMutation({
      mutationFn: () => leaveWorkspace(userId!, workspaceId),
      onSuccess: refresh(queryKeys.workspaces(userId)),
    }),
    transfer: useMutation({
      mutationFn: (member: string) => api.workspaces.transferOwnership(workspaceId, member),
      onSuccess: refresh(queryKeys.workspaces(userId), queryKeys.members(workspaceId), queryKeys.invites(workspaceId)),
    }),
    invite: useMutation({
      mutationFn: async ({ email, role }: { email: string; role: InvitableRole }) => {
        const workspaces = cache.getQueryData<WorkspaceDto[]>(queryKeys.workspaces(userId)) ?? [];
        const workspace = workspaces.find((each) => each.id === workspaceId);
        return api.invites.create(workspaceId, workspace ? await invitationFor(workspace, workspaces, email, role) : { email, role });
      },
      onSuccess: membersAndInvites,
    }),
    revoke: useMutation({ mutationFn: (inviteId: string) => api.invites.revoke(workspaceId, inviteId), onSuccess: membersAndInvites }),
    grant: useMutation({ mutationFn: (member: MemberDto) => grantAccess(workspaceId, member), onSuccess: membersAndInvites }),
    confirmKey: useMutation({ mutationFn: (member: MemberDto) => confirmMember(workspaceId, member), onSuccess: membersAndInvites }),
  };
}

export function useInviteResponses() {
  const cache = useQueryClient();
  const userId = useUserId();
  const { api } = getServices();
  const refresh = () =>
    Promise.all([
      cache.invalidateQueries({ queryKey: queryKeys.myInvites(userId) }),
      cache.invalidateQueries({ queryKey: queryKeys.workspaces(userId) }),
    ]);
  return {
    accept: useMutation({
      mutationFn: async (invite: ShownInvitation) => {
        const { joined, invitedName } = await acceptInvitation(userId!, invite);
        // The waiting screen that follows names the workspace in its first frame, without a read of
        // the local store; a name kept from an earlier invitation to the workspace gives way to this one's.
        cache.setQueryData(queryKeys.invitedName(userId, joined.id), invitedName);
        return joined;
      },
      onSuccess: async (joined) => {
        updateCachedList(cache, userId, replaceOrAppend(joined));
        await refresh();
      },
    }),
    decline: useMutation({ mutationFn: (inviteId: string) => api.invites.decline(inviteId), onSuccess: refresh }),
  };
}

/** The workspace's name as the invitation the user accepted carried it, or null. */
export function useInvitedName(workspaceId: string) {
  const userId = useUserId();
  return useQuery({
    queryKey: queryKeys.invitedName(userId, workspaceId),
    queryFn: () => invitedWorkspaceName(userId!, workspaceId),
    enabled: userId !== undefined,
  });
}

/**
 * While the user manages the workspace and holds its key, looks for members who joined: at once,
 * then every minute. Members confirmed on this device get the key; the others show, through the
 * members query, as waiting for a confirmation. Failures wait for the next round; `onGranted` hears
 * of each round that granted someone.
 */
export function useKeyGrants(workspace: Pick<WorkspaceDto, "id" | "role" | "memberStatus"> | undefined, onGranted: (outcome: KeyGrantOutcome) => void) {
  const cache = useQueryClient();
  const latest = useRef(onGranted);
  latest.current = onGranted;
  const granting = workspace !== undefined && canManageWorkspace(workspace.role) && workspace.memberStatus === "active";
  const workspaceId = workspace?.id;
  useEffect(() => {
    if (!granting || workspaceId === undefined) return;
    let stopped = false;
    const round = () =>
      grantPendingMembers(workspaceId).then(
        (outcome) => {
          if (stopped) return;
          cache.setQueryData(queryKeys.members(workspaceId), outcome.members);
          if (outcome.granted > 0) latest.current(outcome);
        },
        () => undefined,
      );
    void round();
    const timer = setInterval(() => void round(), GRANT_POLL_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [granting, workspaceId, cache]);
}
