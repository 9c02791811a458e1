import { toCurl } from "@velorn/shared";
import { getRequestDocument } from "../editor/editor-document";
import { buildSpecForItem, itemContext, type WorkspaceStore } from "./item-context";

export type CurlCommandResult = { ok: true; command: string } | { ok: false; message: string };

/**
 * The curl command line that would send what the request sends now: an unsaved edit in its tab
 * counts, as do the variables, inherited auth and automatic headers a send would use.
 */
export function curlCommandForItem(store: WorkspaceStore, itemId: string, appVersion: string): CurlCommandResult {
  const request = getRequestDocument(store, itemId);
  if (!request) return { ok: false, message: "This item is not a request." };
  const built = buildSpecForItem(itemContext(store, itemId), request, appVersion);
  return built.ok ? { ok: true, command: toCurl(built.spec) } : { ok: false, message: built.message };
}
