import { useEffect, useRef } from "react";
import { isMacPlatform, repeatsWhileHeld, shortcutActionFor, type ShortcutAction } from "./shortcuts";

export type ShortcutHandlers = Partial<Record<ShortcutAction, () => void>>;

/**
 * Runs the caller's handler for a shortcut while the caller is mounted. The listener sits in the
 * capture phase so that a handled shortcut never reaches an editor; a shortcut the caller does not
 * offer is left alone for whoever does.
 */
export function useShortcuts(handlers: ShortcutHandlers): void {
  const latest = useRef(handlers);
  latest.current = handlers;

  useEffect(() => {
    const mac = isMacPlatform();
    const onKeyDown = (event: KeyboardEvent) => {
      const action = shortcutActionFor(event, mac);
      const run = action ? latest.current[action] : undefined;
      if (!action || !run) return;
      event.preventDefault();
      // A held key's repeats are still this action's, so they are kept from the editor all the same.
      if (event.repeat && !repeatsWhileHeld(action)) return;
      run();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, []);
}
