import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";
import { addConsoleEntries } from "../console/console-store";

/** How a notice names its workspace: by name where this device can open it, else by id. */
function workspaceLabel(workspaceId: string, name: string | null): string {
  return name === null ? `the workspace ${workspaceId}` : `the workspace “${name}”`;
}

export const unknownWorkspaceKeyMessage = (workspaceId: string, name: string | null) =>
  `The server offered an unknown encryption key for ${workspaceLabel(workspaceId, name)}; it was not used.`;

export const unreadablePinsMessage = (workspaceId: string, name: string | null) =>
  `Couldn't read this device's record of the encryption keys of ${workspaceLabel(workspaceId, name)}, so none was used. Try again later.`;

/** Warnings of the encryption layer that wait to be shown as toasts, oldest first. */
export const encryptionNoticeStore = createStore<{ warnings: string[] }>(() => ({ warnings: [] }));

// What this session already told, per kind and workspace: a server that invents key after key, or a
// record that keeps failing on every list, is one thing to know about, not one toast each time.
const told = new Set<string>();

registerSignOutReset("encryption notices", () => {
  told.clear();
  encryptionNoticeStore.setState({ warnings: [] });
});

function tellOnce(kind: string, workspaceId: string, text: string): void {
  const slot = `${kind}:${workspaceId}`;
  if (told.has(slot)) return;
  told.add(slot);
  addConsoleEntries({ kind: "error", ts: Date.now(), source: "Encryption", text });
  encryptionNoticeStore.setState((state) => ({ warnings: [...state.warnings, text] }));
}

/** Tells the user, in a toast and the console, that keys the server offered for the workspace were set aside. */
export function tellUnknownWorkspaceKey(workspaceId: string, name: string | null): void {
  tellOnce("unknown key", workspaceId, unknownWorkspaceKeyMessage(workspaceId, name));
}

/** Tells the user that a workspace's keys were left unused because the device's pins could not be read or kept. */
export function tellPinsUnreadable(workspaceId: string, name: string | null): void {
  tellOnce("unreadable pins", workspaceId, unreadablePinsMessage(workspaceId, name));
}

/** Hands out the waiting warnings once: whoever shows them takes them. */
export function takeEncryptionWarnings(): string[] {
  const { warnings } = encryptionNoticeStore.getState();
  if (warnings.length > 0) encryptionNoticeStore.setState({ warnings: [] });
  return warnings;
}
