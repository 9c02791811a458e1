import { createContext, useContext, useEffect, useMemo, useSyncExternalStore, type ReactNode } from "react";
import { useStore } from "zustand";
import {
  applyResolvedTheme,
  resolveTheme,
  setThemePreference,
  systemPrefersLight,
  themePreferenceStore,
  watchSystemScheme,
  type ResolvedTheme,
  type ThemePreference,
} from "./theme";

export interface ThemeState {
  preference: ThemePreference;
  resolved: ResolvedTheme;
  setPreference: (preference: ThemePreference) => void;
}

const ThemeContext = createContext<ThemeState | null>(null);

const noSubscription = () => () => {};

export function ThemeProvider({ children }: { children: ReactNode }) {
  const preference = useStore(themePreferenceStore, (state) => state.preference);
  // The system scheme is only followed while the preference asks for it.
  const prefersLight = useSyncExternalStore(
    preference === "system" ? watchSystemScheme : noSubscription,
    systemPrefersLight,
  );
  const resolved = resolveTheme(preference, prefersLight);

  useEffect(() => {
    applyResolvedTheme(resolved);
  }, [resolved]);

  const value = useMemo<ThemeState>(
    () => ({ preference, resolved, setPreference: setThemePreference }),
    [preference, resolved],
  );
  return <ThemeContext.Provider value={value}>{children}</ThemeContext.Provider>;
}

export function useTheme(): ThemeState {
  const theme = useContext(ThemeContext);
  if (!theme) throw new Error("useTheme must be used inside <ThemeProvider>");
  return theme;
}
