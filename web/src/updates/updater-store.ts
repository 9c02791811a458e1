import { createStore } from "zustand/vanilla";
import type { AvailableUpdate, UpdaterAdapter } from "../platform/platform-bridge";
import { restartWaits } from "./restart-waits";

export type UpdateStatus = "idle" | "checking" | "available" | "up-to-date" | "installing" | "error";

export interface DownloadProgress {
  downloaded: number;
  /** Null while the download's size is unknown. */
  total: number | null;
}

export interface UpdaterState {
  status: UpdateStatus;
  update: AvailableUpdate | null;
  progress: DownloadProgress | null;
  error: string | null;
  checkedAt: number | null;
  /** The version the user chose to postpone; only the notice honours it. */
  dismissedVersion: string | null;
}

export const INITIAL_UPDATER_STATE: UpdaterState = {
  status: "idle",
  update: null,
  progress: null,
  error: null,
  checkedAt: null,
  dismissedVersion: null,
};

export const updaterStore = createStore<UpdaterState>(() => INITIAL_UPDATER_STATE);

/** The text of a failure, whatever was thrown. */
function failureText(failure: unknown): string {
  if (failure instanceof Error) return failure.message;
  return typeof failure === "string" ? failure : String(failure);
}

/**
 * One check. A background check that fails stays silent (back to idle, the next one tries again); a
 * manual one reports its failure and also brings back a version the user had postponed.
 */
export async function runUpdateCheck(updater: UpdaterAdapter, manual = false): Promise<void> {
  const { status } = updaterStore.getState();
  if (status === "checking" || status === "installing") return;
  updaterStore.setState({ status: "checking", error: null });
  try {
    const update = await updater.check();
    updaterStore.setState((state) => ({
      status: update ? "available" : "up-to-date",
      update,
      checkedAt: Date.now(),
      dismissedVersion: manual ? null : state.dismissedVersion,
    }));
  } catch (failure) {
    updaterStore.setState({ status: manual ? "error" : "idle", error: failureText(failure), checkedAt: Date.now() });
  }
}

/**
 * Downloads and installs the held update; on success the program restarts, once what the app still
 * writes has been written, so only failures come back.
 */
export async function installUpdate(): Promise<void> {
  const { update } = updaterStore.getState();
  if (!update) return;
  updaterStore.setState({ status: "installing", progress: { downloaded: 0, total: null }, error: null });
  try {
    await update.install((downloaded, total) => updaterStore.setState({ progress: { downloaded, total } }), restartWaits);
  } catch (failure) {
    updaterStore.setState({ status: "available", progress: null, error: failureText(failure) });
  }
}

export function dismissUpdate(): void {
  updaterStore.setState((state) => ({ dismissedVersion: state.update?.version ?? null }));
}

/** Whether the notice offers the held update: found or installing, and not postponed by the user. */
export function noticeShown(state: UpdaterState): boolean {
  if (!state.update) return false;
  if (state.status === "installing") return true;
  return state.status === "available" && state.dismissedVersion !== state.update.version;
}
