import { listenToHost } from "./ipc";

/** The host's event for files dropped on the window from another application. */
export const FILES_DROPPED_EVENT = "drag-drop://files";

/** One dropped file as the host read it; `text` is null when it was too large or could not be read. */
export interface DroppedFile {
  name: string;
  size: number;
  text: string | null;
  /** True when the host left it unread because the drop's files together passed what one drop may read. */
  leftOut: boolean;
}

function droppedFilesOf(payload: unknown): DroppedFile[] {
  if (!Array.isArray(payload)) return [];
  return payload
    .filter(
      (file): file is Omit<DroppedFile, "leftOut"> & { leftOut?: unknown } =>
        typeof file === "object" &&
        file !== null &&
        typeof file.name === "string" &&
        typeof file.size === "number" &&
        (typeof file.text === "string" || file.text === null),
    )
    .map((file) => ({ name: file.name, size: file.size, text: file.text, leftOut: file.leftOut === true }));
}

/**
 * The web view shows a drop of files from another application to the page without the files; the host
 * reads them and sends them after the page's drop event. Resolves with the unsubscribe function, or
 * null when the page runs without the host (and so no files will follow a drop).
 */
export async function listenForDroppedFiles(callback: (files: DroppedFile[]) => void): Promise<(() => void) | null> {
  try {
    return await listenToHost(FILES_DROPPED_EVENT, (payload) => callback(droppedFilesOf(payload)));
  } catch {
    return null;
  }
}
