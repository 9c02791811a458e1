import { fileRowKey, type BodyDefinition, type FileOwner } from "@velorn/shared";
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import type { PlatformBridge } from "../../platform/platform-bridge";

/** Counts the hand-overs that ended: rows on screen may have asked the host before one ended. */
const handedOver = createStore<{ count: number }>(() => ({ count: 0 }));

export const useFileHandOvers = () => useStore(handedOver, (state) => state.count);

/** Every file a body holds, with its row (null for the binary body), whichever mode is chosen. */
function bodyFiles(body: BodyDefinition): { path: string; row: string | null }[] {
  const files: { path: string; row: string | null }[] = body.formdata.flatMap((row) => (row.kind === "file" && row.filePath ? [{ path: row.filePath, row: row.id }] : []));
  if (body.binary.filePath) files.push({ path: body.binary.filePath, row: null });
  return files;
}

/**
 * The same request under a new name (a new request saved as an item): its rows keep the files picked
 * for them here. A failure leaves those rows marked missing, for the user to pick again.
 */
export async function handOverFiles(bridge: PlatformBridge, from: FileOwner, to: FileOwner, body: BodyDefinition): Promise<void> {
  const files = bodyFiles(body);
  if (files.length === 0) return;
  try {
    await bridge.files.carry(files.map(({ path, row }) => ({ path, from: fileRowKey(from, row), to: fileRowKey(to, row) })));
  } catch {
    return;
  }
  handedOver.setState((state) => ({ count: state.count + 1 }));
}
