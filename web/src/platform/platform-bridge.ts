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
    pickFile(): Promise<PickedFile | null>;
    exists(paths: string[]): Promise<boolean[]>;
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
