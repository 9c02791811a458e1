import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../account/sign-out-resets";
import { addConsoleEntries } from "../requests/console-store";

export const UNKNOWN_WORKSPACE_KEY_MESSAGE = "The server offered an unknown encryption key for this workspace; it was not used.";

/** Warnings of the encryption layer that wait to be shown as toasts, oldest first. */
export const encryptionNoticeStore = createStore<{ warnings: string[] }>(() => ({ warnings: [] }));

registerSignOutReset("encryption notices", () => encryptionNoticeStore.setState({ warnings: [] }));

/** Tells the user, in a toast and the console, that a key the server offered was set aside. */
export function tellUnknownWorkspaceKey(): void {
  addConsoleEntries({ kind: "error", ts: Date.now(), source: "Encryption", text: UNKNOWN_WORKSPACE_KEY_MESSAGE });
  encryptionNoticeStore.setState((state) => ({ warnings: [...state.warnings, UNKNOWN_WORKSPACE_KEY_MESSAGE] }));
}

export const UNREADABLE_PINS_MESSAGE =
  "Couldn't read this device's record of a workspace's encryption keys, so none was used. Try again later.";

/** Tells the user that a workspace's keys were left unused because the device's pins could not be read or kept. */
export function tellPinsUnreadable(): void {
  addConsoleEntries({ kind: "error", ts: Date.now(), source: "Encryption", text: UNREADABLE_PINS_MESSAGE });
  encryptionNoticeStore.setState((state) => ({ warnings: [...state.warnings, UNREADABLE_PINS_MESSAGE] }));
}

/** Hands out the waiting warnings once: whoever shows them takes them. */
export function takeEncryptionWarnings(): string[] {
  const { warnings } = encryptionNoticeStore.getState();
  if (warnings.length > 0) encryptionNoticeStore.setState({ warnings: [] });
  return warnings;
}
