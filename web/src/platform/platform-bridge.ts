import type { HostCapabilities } from "./host-capabilities";
import type { AppInfo, HttpRequestSpec, HttpSendResult, PickedFile } from "./host-records";
import type { LocalStore } from "./local-store";

/**
 * An update the updater found; `install` downloads it, installs it and restarts the program, once
 * `beforeRestart` (when given) has settled.
 */
export interface AvailableUpdate {
  version: string;
  notes: string;
  install(onProgress: (downloaded: number, total: number | null) => void, beforeRestart?: () => Promise<void>): Promise<void>;
}

export interface UpdaterAdapter {
  check(): Promise<AvailableUpdate | null>;
}

/** A file path as one request row holds it. */
export interface DeviceFile {
  path: string;
  rowId: string;
}

export interface CarriedFile {
  path: string;
  from: string;
  to: string;
}

/** The one object through which the front end reaches the host. */
export interface PlatformBridge {
  capabilities: HostCapabilities;
  http: {
    send(spec: HttpRequestSpec): Promise<HttpSendResult>;
    cancel(requestId: string): Promise<void>;
  };
  secureStore: {
    get(key: string): Promise<string | null>;
    set(key: string, value: string): Promise<void>;
    delete(key: string): Promise<void>;
  };
  app: {
    info(): Promise<AppInfo>;
  };
  updater: UpdaterAdapter;
  localStore: {
    open(userId: string): Promise<LocalStore>;
  };
  files: {
    saveText(defaultName: string, contents: string): Promise<boolean>;
    saveBytes(defaultName: string, base64: string): Promise<boolean>;
    /** Opens the file dialog; the picked file is approved for the row `rowId` (`fileRowKey`) alone. */
    pickFile(rowId: string): Promise<PickedFile | null>;
    /** One answer per file: true when it is a regular file that was picked here for its row. */
    exists(files: readonly DeviceFile[]): Promise<boolean[]>;
    /** Gives each `to` row the approval its `from` row holds, as when a new request is saved. */
    carry(carried: readonly CarriedFile[]): Promise<void>;
  };
  browser: {
    open(url: string): Promise<void>;
  };
  deepLinks: {
    listen(callback: (url: string) => void): Promise<() => void>;
  };
  window: {
    showMain(): Promise<void>;
  };
}
