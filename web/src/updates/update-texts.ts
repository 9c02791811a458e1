import type { DownloadProgress, UpdaterState } from "./updater-store";

const BYTES_PER_MEGABYTE = 1_048_576;

/** A size in megabytes of 1,048,576 bytes, one decimal: "12.0 MB". */
export function formatMegabytes(bytes: number): string {
  return `${(bytes / BYTES_PER_MEGABYTE).toFixed(1)} MB`;
}

/** The notice's line while installing: the sizes so far (none before the first bytes), then the restart. */
export function downloadLine(progress: DownloadProgress | null): string {
  const downloaded = progress?.downloaded ?? 0;
  let sizes = "…";
  if (downloaded > 0) {
    sizes = ` ${formatMegabytes(downloaded)}`;
    if (progress?.total != null) sizes += ` of ${formatMegabytes(progress.total)}`;
  }
  return `Downloading${sizes} The app restarts when it’s done.`;
}

/** The About pane's status line. */
export function aboutStatusLine(state: Pick<UpdaterState, "status" | "update" | "error">): string {
  switch (state.status) {
    case "up-to-date":
      return "You’re on the latest version.";
    case "installing":
      return "Installing the update…";
    case "error":
      return `Couldn’t check for updates: ${state.error ?? "unknown error"}`;
    case "available":
      if (state.update) return `Version ${state.update.version} is available.`;
      break;
  }
  return "Updates are checked when the app starts and every 6 hours.";
}
