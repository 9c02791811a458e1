import * as RadioGroup from "@radix-ui/react-radio-group";
import { useId } from "react";
import { saveThemeToProfile } from "../../account/profile-theme";
import type { ThemePreference } from "../../settings/theme";
import { useTheme } from "../../settings/ThemeProvider";

const THEME_CHOICES: ReadonlyArray<{ value: ThemePreference; label: string }> = [
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
  { value: "system", label: "System" },
];

export function AppearancePane() {
  const { preference, setPreference } = useTheme();
  const labelId = useId();
  return (
    <section className="vn-settings-pane">
      <h2 className="vn-settings-pane__heading">Appearance</h2>
      <div className="vn-settings-field">
        <span id={labelId} className="vn-setting-row__label">
          Theme
        </span>
        <RadioGroup.Root
          className="vn-theme-choices"
          aria-labelledby={labelId}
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
      </div>
    </section>
  );
}
