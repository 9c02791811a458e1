import { createStore } from "zustand/vanilla";

export const THEME_KEY = "vn.theme";

export type ThemePreference = "dark" | "light" | "system";
export type ResolvedTheme = "dark" | "light";

const LIGHT_SCHEME_QUERY = "(prefers-color-scheme: light)";

function isThemePreference(value: unknown): value is ThemePreference {
  return value === "dark" || value === "light" || value === "system";
}

export function readThemePreference(): ThemePreference {
  try {
    const stored = localStorage.getItem(THEME_KEY);
    return isThemePreference(stored) ? stored : "dark";
  } catch {
    return "dark";
  }
}

export function resolveTheme(preference: ThemePreference, systemPrefersLight: boolean): ResolvedTheme {
  if (preference === "system") return systemPrefersLight ? "light" : "dark";
  return preference;
}

function lightSchemeQuery(): MediaQueryList | null {
  return typeof window.matchMedia === "function" ? window.matchMedia(LIGHT_SCHEME_QUERY) : null;
}

export function systemPrefersLight(): boolean {
  return lightSchemeQuery()?.matches ?? false;
}

/** Calls `onChange` whenever the system colour scheme changes; answers the unsubscribe function. */
export function watchSystemScheme(onChange: () => void): () => void {
  const query = lightSchemeQuery();
  if (!query) return () => {};
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

export function applyResolvedTheme(theme: ResolvedTheme): void {
  document.documentElement.setAttribute("data-theme", theme);
}

/** The current preference, shared by every mounted theme provider. */
export const themePreferenceStore = createStore<{ preference: ThemePreference }>(() => ({
  preference: readThemePreference(),
}));

export function setThemePreference(preference: ThemePreference): void {
  try {
    localStorage.setItem(THEME_KEY, preference);
  } catch {
    // The device keeps the choice until the page reloads.
  }
  applyResolvedTheme(resolveTheme(preference, systemPrefersLight()));
  themePreferenceStore.setState({ preference });
}
