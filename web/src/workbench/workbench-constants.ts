export const WORKSPACE_PULL_INTERVAL_MS = 30_000;

import type { SidebarPanel } from "../settings/app-settings";

export const SIDEBAR_PANELS: readonly { name: SidebarPanel; label: string }[] = [
  { name: "collections", label: "Collections" },
  { name: "environments", label: "Environments" },
  { name: "history", label: "History" },
  { name: "favourites", label: "Favourites" },
];

export const lastWorkspaceKey = (userId: string) => `vn.lastWorkspace.${userId}`;
