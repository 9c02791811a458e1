// Device preferences, kept as JSON under "vn.settings". Each field is read back on its own so that
// one bad value never costs the user the others.

export const SETTINGS_KEY = "vn.settings";

export type ResponseLayout = "below" | "right";
export type SidebarPanel = "collections" | "environments" | "history" | "favourites";

export interface RequestDefaults {
  timeoutMs: number;
  verifySsl: boolean;
  saveResponses: boolean;
}

export interface AppSettings {
  requests: RequestDefaults;
  layout: ResponseLayout;
  sidebar: SidebarPanel;
}

export const MIN_TIMEOUT_MS = 1;
export const MAX_TIMEOUT_MS = 600_000;

export function defaultSettings(): AppSettings {
  return {
    requests: { timeoutMs: 30_000, verifySsl: true, saveResponses: true },
    layout: "below",
    sidebar: "collections",
  };
}

export function isValidTimeout(value: number): boolean {
  return Number.isInteger(value) && value >= MIN_TIMEOUT_MS && value <= MAX_TIMEOUT_MS;
}

function readTimeout(stored: unknown, fallback: number): number {
  const value = Number(stored);
  return isValidTimeout(value) ? value : fallback;
}

function readPanel(stored: unknown): SidebarPanel {
  return stored === "environments" || stored === "history" || stored === "favourites" ? stored : "collections";
}

function asRecord(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null ? (value as Record<string, unknown>) : {};
}

/** Reads a stored settings text; anything missing or unreadable takes its default. */
export function parseSettings(text: string | null): AppSettings {
  const defaults = defaultSettings();
  if (text === null) return defaults;
  let stored: Record<string, unknown>;
  try {
    stored = asRecord(JSON.parse(text));
  } catch {
    return defaults;
  }
  const requests = asRecord(stored.requests);
  return {
    requests: {
      timeoutMs: readTimeout(requests.timeoutMs, defaults.requests.timeoutMs),
      verifySsl: requests.verifySsl !== false,
      saveResponses: requests.saveResponses !== false,
    },
    layout: stored.layout === "right" ? "right" : "below",
    sidebar: readPanel(stored.sidebar),
  };
}

export function loadSettings(): AppSettings {
  let text: string | null;
  try {
    text = localStorage.getItem(SETTINGS_KEY);
  } catch {
    return defaultSettings();
  }
  return parseSettings(text);
}

export function saveSettings(settings: AppSettings): void {
  try {
    localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The change then lasts until the page reloads.
  }
}
