import type { WorkspaceKeyLookup } from "@velorn/shared";

export interface CurrentWorkspaceKey {
  keyVersion: number;
  key: Uint8Array;
}

/**
 * Workspace id to key version to key. The arrays handed out are the ones held, so that forgetting a
 * workspace wipes every copy a caller was given rather than leaving key bytes behind in memory.
 */
export class WorkspaceKeyRing implements WorkspaceKeyLookup {
  private readonly workspaces = new Map<string, Map<number, Uint8Array>>();

  set(workspaceId: string, keyVersion: number, key: Uint8Array): void {
    const versions = this.workspaces.get(workspaceId) ?? new Map<number, Uint8Array>();
    const replaced = versions.get(keyVersion);
    if (replaced && replaced !== key) replaced.fill(0);
    versions.set(keyVersion, key);
    this.workspaces.set(workspaceId, versions);
  }

  get(workspaceId: string, keyVersion: number): Uint8Array | undefined {
    return this.workspaces.get(workspaceId)?.get(keyVersion);
  }

  has(workspaceId: string): boolean {
    return (this.workspaces.get(workspaceId)?.size ?? 0) > 0;
  }

  current(workspaceId: string): CurrentWorkspaceKey | undefined {
    const versions = this.workspaces.get(workspaceId);
    if (!versions || versions.size === 0) return undefined;
    const keyVersion = Math.max(...versions.keys());
    return { keyVersion, key: versions.get(keyVersion)! };
  }

  forget(workspaceId: string): void {
    for (const key of this.workspaces.get(workspaceId)?.values() ?? []) key.fill(0);
    this.workspaces.delete(workspaceId);
  }

  clear(): void {
    for (const workspaceId of [...this.workspaces.keys()]) this.forget(workspaceId);
  }
}

/** The page's one ring, shared by every sync engine and every seal or open of an item or workspace name. */
export const sharedKeyRing = new WorkspaceKeyRing();
