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
