import type { WorkspaceKeyLookup } from "../item-payload";

/** A small in-memory ring with the lookups sealing and opening use. */
export class MapKeyRing implements WorkspaceKeyLookup {
  private readonly keys = new Map<string, Map<number, Uint8Array>>();

  set(workspaceId: string, keyVersion: number, key: Uint8Array): this {
    const versions = this.keys.get(workspaceId) ?? new Map<number, Uint8Array>();
    versions.set(keyVersion, key);
    this.keys.set(workspaceId, versions);
    return this;
  }

  get(workspaceId: string, keyVersion: number): Uint8Array | undefined {
    return this.keys.get(workspaceId)?.get(keyVersion);
  }

  current(workspaceId: string): { keyVersion: number; key: Uint8Array } | undefined {
    const versions = this.keys.get(workspaceId);
    if (!versions || versions.size === 0) return undefined;
    const keyVersion = Math.max(...versions.keys());
    return { keyVersion, key: versions.get(keyVersion)! };
  }
}
