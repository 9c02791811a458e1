import { openWorkspaceMeta, sealWorkspaceMeta, WorkspaceMeta, type EnvelopeV1, type WorkspaceDto } from "@velorn/shared";
import { sharedKeyRing } from "../crypto/key-ring";

export const ENCRYPTED_WORKSPACE_LABEL = "Encrypted workspace";

export const WORKSPACE_NAME_MAX = 80;

/** The trimmed name sealed under the workspace's current key, so that only members can read it. */
export function sealWorkspaceName(workspaceId: string, name: string): EnvelopeV1 {
  return sealWorkspaceMeta(workspaceId, sharedKeyRing, WorkspaceMeta.parse({ name: name.trim() }));
}

/** The opened name, or null when it cannot be opened (the key is missing or wrong). */
export function openedWorkspaceName(workspace: Pick<WorkspaceDto, "id" | "name">): string | null {
  try {
    return openWorkspaceMeta(workspace.id, sharedKeyRing, workspace.name).name;
  } catch {
    return null;
  }
}

/** The opened name, or a label that says it could not be opened. */
export function workspaceDisplayName(workspace: Pick<WorkspaceDto, "id" | "name">): string {
  return openedWorkspaceName(workspace) ?? ENCRYPTED_WORKSPACE_LABEL;
}
