import { createStore } from "zustand/vanilla";
import { useStore } from "zustand";
import {
  loadSettings,
  saveSettings,
  type AppSettings,
  type RequestDefaults,
  type ResponseLayout,
  type SidebarPanel,
} from "./app-settings";

export const settingsStore = createStore<AppSettings>(() => loadSettings());

function update(change: (current: AppSettings) => AppSettings): void {
  settingsStore.setState(change(settingsStore.getState()), true);
  saveSettings(settingsStore.getState());
}

export const settingsActions = {
  setRequestDefaults(patch: Partial<RequestDefaults>): void {
    update((current) => ({ ...current, requests: { ...current.requests, ...patch } }));
  },
  setLayout(layout: ResponseLayout): void {
    update((current) => ({ ...current, layout }));
  },
  setSidebar(sidebar: SidebarPanel): void {
    update((current) => ({ ...current, sidebar }));
  },
  reload(): void {
    settingsStore.setState(loadSettings(), true);
  },
};

export function useSettings<T>(select: (settings: AppSettings) => T): T {
  return useStore(settingsStore, select);
}
