// The signed-in user's workspaces and invitations, as the routes and the header read them.
import { openWorkspaceMeta, type WorkspaceDto } from "@velorn/shared";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useStore } from "zustand";
import { authStore } from "../account/auth-store";
import { getServices } from "../api/services";
import { sharedKeyRing } from "../crypto/key-ring";
import { loadWorkspaceKeys } from "../crypto/load-workspace-keys";

export const ENCRYPTED_WORKSPACE_LABEL = "Encrypted workspace";

export const workspacesQueryKey = (userId: string) => ["workspaces", userId] as const;
export const myInvitesQueryKey = (userId: string) => ["invites", "mine", userId] as const;

const useUserId = () => useStore(authStore, (state) => state.user?.id ?? "");

/** The list, with each workspace's keys opened so that its name and items can be read. */
export function useWorkspaces() {
  const userId = useUserId();
  return useQuery({
    queryKey: workspacesQueryKey(userId),
    enabled: userId !== "",
    queryFn: async () => {
      const { workspaces } = await getServices().api.workspaces.list();
      // A key not granted yet, or one that fails to open, leaves only that workspace unreadable.
      await Promise.all(workspaces.map((workspace) => loadWorkspaceKeys(workspace.id).catch(() => undefined)));
      return workspaces;
    },
  });
}

export function workspaceDisplayName(workspace: Pick<WorkspaceDto, "id" | "name">): string {
  try {
    return openWorkspaceMeta(workspace.id, sharedKeyRing, workspace.name).name;
  } catch {
    return ENCRYPTED_WORKSPACE_LABEL;
  }
}

export function useMyInvites() {
  const userId = useUserId();
  return useQuery({
    queryKey: myInvitesQueryKey(userId),
    enabled: userId !== "",
    queryFn: async () => (await getServices().api.invites.listMine()).invites,
  });
}

/** Accepting joins the workspace, so the workspace list is asked for again as well. */
export function useInviteAnswers() {
  const userId = useUserId();
  const client = useQueryClient();
  const refresh = () =>
    Promise.all([
      client.invalidateQueries({ queryKey: myInvitesQueryKey(userId) }),
      client.invalidateQueries({ queryKey: workspacesQueryKey(userId) }),
    ]);
  const accept = useMutation({ mutationFn: (id: string) => getServices().api.invites.accept(id), onSettled: refresh });
  const decline = useMutation({ mutationFn: (id: string) => getServices().api.invites.decline(id), onSettled: refresh });
  return { accept, decline };
}
