/** Whose data a workspace store holds: the signed-in user and the workspace on screen. */
export interface StoreOwner {
  userId: string;
  workspaceId: string;
}

export function sameOwner(a: StoreOwner | null, b: StoreOwner | null): boolean {
  return a !== null && b !== null && a.userId === b.userId && a.workspaceId === b.workspaceId;
}
