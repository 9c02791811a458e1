// A menu's items are gone once it closes, so what a chosen entry opens (a dialog) cannot give the focus
// back to the item: it gives it to what opened the menu.
let beforeMenu: HTMLElement | null = null;
// WebKit does not focus a button that is clicked: the button pressed to open a menu is known only
// from the press itself.
let pressed: Element | null = null;
if (typeof document !== "undefined") document.addEventListener("pointerdown", (event) => (pressed = event.target as Element | null), true);

const CONTROLS = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';

/**
 * Notes, as a menu opens from `trigger`, the control within it that opened it: the one with the
 * focus, else the one just pressed, else the trigger.
 */
export function noteMenuOpening(trigger: HTMLElement | null): void {
  const focused = document.activeElement;
  const control = pressed?.closest<HTMLElement>(CONTROLS);
  if (trigger && focused instanceof HTMLElement && focused !== document.body && trigger.contains(focused)) beforeMenu = focused;
  else if (trigger && control && trigger.contains(control)) beforeMenu = control;
  else beforeMenu = trigger;
}

/** Where the focus was before a menu took it: `focused` itself, or what opened the menu it is in. */
export function focusBeforeMenu(focused: Element | null): Element | null {
  const inMenu = focused === null || focused === document.body || focused.closest('[role="menu"]') !== null;
  return inMenu && beforeMenu?.isConnected ? beforeMenu : focused;
}
