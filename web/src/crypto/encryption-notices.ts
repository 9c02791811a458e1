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

/** Hands out the waiting warnings once: whoever shows them takes them. */
export function takeEncryptionWarnings(): string[] {
  const { warnings } = encryptionNoticeStore.getState();
  if (warnings.length > 0) encryptionNoticeStore.setState({ warnings: [] });
  return warnings;
}
