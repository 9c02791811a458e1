import type { WorkspaceDto } from "@velorn/shared";

/**
 * The workspace /home opens: the remembered one if the user can read it, any readable one, the
 * remembered one even while it waits for its key, else the first.
 */
export function chooseHomeWorkspace(workspaces: readonly Pick<WorkspaceDto, "id" | "memberStatus">[], remembered: string | null): string | null {
  const readable = workspaces.filter((workspace) => workspace.memberStatus !== "pending_key");
  const pick =
    readable.find((workspace) => workspace.id === remembered) ??
    readable[0] ??
    workspaces.find((workspace) => workspace.id === remembered) ??
    workspaces[0];
  return pick?.id ?? null;
}

/** Where /home leads: the workspace chosen as above, or the first-workspace screen when there is none. */
export function homeRoute(workspaces: readonly Pick<WorkspaceDto, "id" | "memberStatus">[], remembered: string | null): string {
  const chosen = chooseHomeWorkspace(workspaces, remembered);
  return chosen === null ? "/onboarding/workspace" : `/w/${chosen}`;
}

/**
 * Where leaving a workspace for another leads: /home's choice among the others, so that a workspace
 * still waiting for its key never leads back to itself, and with no other to a workspace of one's own.
 */
export function otherWorkspaceRoute(workspaces: readonly Pick<WorkspaceDto, "id" | "memberStatus">[], leaving: string, remembered: string | null): string {
  return homeRoute(workspaces.filter((workspace) => workspace.id !== leaving), remembered);
}
