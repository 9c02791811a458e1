import { getServices } from "../api/services";
import type { ThemePreference } from "../settings/theme";
import { authStore } from "./auth-store";

/** The theme follows the user to other devices; the device keeps its choice when the server does not. */
export async function saveThemeToProfile(theme: ThemePreference): Promise<void> {
  if (!authStore.getState().user) return;
  try {
    authStore.setState({ user: await getServices().api.me.update({ preferences: { theme } }) });
  } catch {
    // The chosen theme already applies on this device.
  }
}
