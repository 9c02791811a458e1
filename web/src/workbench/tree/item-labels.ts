import type { WorkspaceItem } from "@velorn/shared";

export const UNDECRYPTABLE_NAME = "Can't decrypt";
export const UNDECRYPTABLE_TITLE = "This item can’t be decrypted";

export const isUndecryptable = (item: Pick<WorkspaceItem, "decodeError">) => item.decodeError !== undefined;

export function itemName(item: WorkspaceItem): string {
  if (isUndecryptable(item)) return UNDECRYPTABLE_NAME;
  const name = item.payload && "name" in item.payload ? item.payload.name : "";
  return typeof name === "string" ? name : "";
}

export function requestMethod(item: WorkspaceItem): string {
  return item.payload && "method" in item.payload ? item.payload.method : "GET";
}
