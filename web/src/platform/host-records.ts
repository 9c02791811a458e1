// Answers of the host commands that the bridge passes through as they come.

export interface AppInfo {
  version: string;
  platform: string;
  deviceName: string;
  updatesEnabled: boolean;
}

export interface PickedFile {
  path: string;
  name: string;
  size: number;
}

// The HTTP engine's wire records get their full shapes with the request pipeline; the bridge only
// forwards them, so it needs no more than the request id here.
export type HttpRequestSpec = { requestId: string } & Record<string, unknown>;
export type HttpSendResult = { ok: boolean } & Record<string, unknown>;
