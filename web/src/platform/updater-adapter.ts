import { openHostChannel } from "./host-channel";
import type { AppInfo } from "./host-records";
import { invokeHost } from "./ipc";
import type { AvailableUpdate, UpdaterAdapter } from "./platform-bridge";

/** What "plugin:updater|check" answers when an update exists. */
interface FoundUpdate {
  rid?: number;
  version: string;
  notes?: string | null;
  body?: string | null;
}

type DownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

function installerFor(found: FoundUpdate): AvailableUpdate["install"] {
  return async (onProgress, beforeRestart) => {
    let downloaded = 0;
    let total: number | null = null;
    const channel = await openHostChannel((message) => {
      const progress = message as DownloadEvent;
      if (progress.event === "Started") total = progress.data?.contentLength ?? null;
      else if (progress.event === "Progress") downloaded += progress.data.chunkLength;
      onProgress(downloaded, total);
    });
    try {
      const args: Record<string, unknown> = { onEvent: channel.name };
      if (found.rid !== undefined) args.rid = found.rid;
      await invokeHost("plugin:updater|download_and_install", args);
    } finally {
      channel.close();
    }
    // Edits typed while the download ran are still being written: the restart must not cut them off.
    await beforeRestart?.();
    await invokeHost("plugin:process|restart");
  };
}

export function createUpdaterAdapter(): UpdaterAdapter {
  return {
    async check() {
      const info = await invokeHost<AppInfo>("app_info");
      if (!info.updatesEnabled) return null;
      const found = await invokeHost<FoundUpdate | null>("plugin:updater|check");
      if (!found) return null;
      return {
        version: found.version,
        notes: found.notes ?? found.body ?? "",
        install: installerFor(found),
      };
    },
  };
}
