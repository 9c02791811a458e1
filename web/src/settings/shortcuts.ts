export type ShortcutAction =
  | "console"
  | "search"
  | "send"
  | "save"
  | "closeTab"
  | "settings"
  | "newTab"
  | "duplicate"
  | "prevTab"
  | "nextTab";

/** `key` and `code` may be missing: some synthetic key events, such as those of form autofill, carry neither. */
export type ShortcutKeys = Partial<Pick<KeyboardEvent, "key" | "code">> &
  Pick<KeyboardEvent, "ctrlKey" | "metaKey" | "altKey" | "shiftKey">;

/** Actions that a held key must not repeat: each auto-repeat would close one more tab. */
const ONCE_PER_PRESS: ReadonlySet<ShortcutAction> = new Set(["closeTab"]);

export function repeatsWhileHeld(action: ShortcutAction): boolean {
  return !ONCE_PER_PRESS.has(action);
}

export function isMacPlatform(nav: Pick<Navigator, "platform" | "userAgent"> = navigator): boolean {
  return /mac/i.test(nav.platform) || /mac/i.test(nav.userAgent);
}

/** A key of a shortcut as the label names it: "Mod" is the platform's command key. */
export type ShortcutLabelKey = "Mod" | "Alt" | "Shift" | (string & {});

const MAC_KEY_SYMBOLS: Record<string, string> = { Mod: "⌘", Alt: "⌥", Shift: "⇧" };
const OTHER_KEY_NAMES: Record<string, string> = { Mod: "Ctrl", Alt: "Alt", Shift: "Shift" };

/**
 * How a shortcut is written on this platform, for menus and tooltips: symbols run together on
 * macOS ("⌘⌥C"), names joined by "+" elsewhere ("Ctrl+Alt+C").
 */
export function shortcutLabel(keys: readonly ShortcutLabelKey[], mac: boolean = isMacPlatform()): string {
  return mac ? keys.map((key) => MAC_KEY_SYMBOLS[key] ?? key).join("") : keys.map((key) => OTHER_KEY_NAMES[key] ?? key).join("+");
}

/** The action a key press asks for, by the first rule that matches; null when none does. */
export function shortcutActionFor(keys: ShortcutKeys, mac: boolean): ShortcutAction | null {
  const mod = mac ? keys.metaKey : keys.ctrlKey;
  const key = (keys.key ?? "").toLowerCase();
  if (mod && keys.altKey && keys.code === "KeyC") return "console";
  if (mod && key === "k" && !keys.altKey) return "search";
  if (mod && key === "enter") return "send";
  if (mod && key === "s") return "save";
  if (mod && key === "w") return "closeTab";
  if (mod && key === ",") return "settings";
  if (mod && key === "t" && !keys.shiftKey) return "newTab";
  if (mod && key === "d" && !keys.shiftKey) return "duplicate";
  // Shift+Tab comes from GTK as ISO_Left_Tab, which the page sees as key "Unidentified": the physical key still says Tab.
  if (keys.ctrlKey && (key === "tab" || (key === "unidentified" && keys.code === "Tab"))) return keys.shiftKey ? "prevTab" : "nextTab";
  return null;
}
