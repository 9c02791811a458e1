import * as RadioGroup from "@radix-ui/react-radio-group";
import { authStore } from "../account/auth-store";
import { getServices } from "../api/services";
import type { ThemePreference } from "./theme";
import { useTheme } from "./ThemeProvider";

const THEME_CHOICES: ReadonlyArray<{ value: ThemePreference; label: string }> = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
  { value: "system", label: "System" },
];

/** The theme follows the user to other devices; the device keeps its choice when the server does not. */
async function saveThemeToProfile(theme: ThemePreference): Promise<void> {
  if (!authStore.getState().user) return;
  try {
    authStore.setState({ user: await getServices().api.me.update({ preferences: { theme } }) });
  } catch {
    // The chosen theme already applies on this device.
  }
}

export function AppearancePane() {
  const { preference, setPreference } = useTheme();
  return (
    <section className="vn-settings-pane">
      <h2 className="vn-settings-pane__heading">Appearance</h2>
      <RadioGroup.Root
        className="vn-theme-choices"
        aria-label="Theme"
        value={preference}
        onValueChange={(value) => {
          setPreference(value as ThemePreference);
          void saveThemeToProfile(value as ThemePreference);
        }}
      >
        {THEME_CHOICES.map((choice) => (
          <RadioGroup.Item
            key={choice.value}
            value={choice.value}
            className="vn-theme-choice"
            data-testid={`settings-theme-${choice.value}`}
          >
            {choice.label}
          </RadioGroup.Item>
        ))}
      </RadioGroup.Root>
    </section>
  );
}
