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

export type { HttpRequestSpec, HttpSendResult } from "@velorn/shared";
