import * as RadioGroup from "@radix-ui/react-radio-group";
import { saveThemeToProfile } from "../account/profile-theme";
import type { ThemePreference } from "./theme";
import { useTheme } from "./ThemeProvider";

const THEME_CHOICES: ReadonlyArray<{ value: ThemePreference; label: string }> = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
  { value: "system", label: "System" },
];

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
