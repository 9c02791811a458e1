import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { installSystemColourScheme } from "../test/system-colour-scheme";
import { AppearancePane } from "../workbench/settings/AppearancePane";
import { readThemePreference, setThemePreference, THEME_KEY, themePreferenceStore } from "./theme";
import { ThemeProvider, useTheme } from "./ThemeProvider";

const dataTheme = () => document.documentElement.getAttribute("data-theme");

function ThemeProbe() {
  const { preference, resolved } = useTheme();
  return <output data-testid="theme">{`${preference}/${resolved}`}</output>;
}

describe("theme", () => {
  beforeEach(() => {
    document.documentElement.setAttribute("data-theme", "dark");
    installSystemColourScheme(false);
  });
  afterEach(() => themePreferenceStore.setState({ preference: "dark" }));

  it.each([
    { stored: null, preference: "dark" },
    { stored: "light", preference: "light" },
    { stored: "system", preference: "system" },
    { stored: "Light", preference: "dark" },
    { stored: '"light"', preference: "dark" },
  ])("reads the stored preference $stored as $preference", ({ stored, preference }) => {
    if (stored !== null) localStorage.setItem(THEME_KEY, stored);
    expect(readThemePreference()).toBe(preference);
  });

  it("stores a new preference, writes the resolved theme and tells the provider", () => {
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    expect(screen.getByTestId("theme").textContent).toBe("dark/dark");

    act(() => setThemePreference("light"));
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(dataTheme()).toBe("light");
    expect(screen.getByTestId("theme").textContent).toBe("light/light");
  });

  it("follows the system scheme while the preference is system, and only then", () => {
    const system = installSystemColourScheme(false);
    render(
      <ThemeProvider>
        <ThemeProbe />
      </ThemeProvider>,
    );
    act(() => setThemePreference("system"));
    expect(dataTheme()).toBe("dark");

    act(() => system.setLight(true));
    expect(dataTheme()).toBe("light");
    expect(screen.getByTestId("theme").textContent).toBe("system/light");

    act(() => setThemePreference("dark"));
    act(() => system.setLight(false));
    act(() => system.setLight(true));
    expect(dataTheme()).toBe("dark");
  });

  it("switches the theme from the appearance pane", () => {
    render(
      <ThemeProvider>
        <AppearancePane />
      </ThemeProvider>,
    );
    expect(screen.getByRole("radiogroup", { name: "Theme" })).toBeTruthy();
    const light = screen.getByTestId("settings-theme-light");
    fireEvent.click(light);
    expect(dataTheme()).toBe("light");
    expect(localStorage.getItem(THEME_KEY)).toBe("light");
    expect(light.getAttribute("aria-checked")).toBe("true");
    expect(screen.getByTestId("settings-theme-dark").getAttribute("aria-checked")).toBe("false");
  });

  it("refuses useTheme outside its provider", () => {
    expect(() => render(<ThemeProbe />)).toThrow("useTheme must be used inside <ThemeProvider>");
  });
});
