// A menu's items are gone once it closes, so what a chosen entry opens (a dialog) cannot give the focus
// back to the item: it gives it to what had the focus when the menu opened.
let beforeMenu: HTMLElement | null = null;

/** Notes, as a menu opens from `trigger`, the control within it that has the focus, else the trigger. */
export function noteMenuOpening(trigger: HTMLElement | null): void {
  const focused = document.activeElement;
  beforeMenu = trigger && focused instanceof HTMLElement && trigger.contains(focused) ? focused : trigger;
}

/** Where the focus was before a menu took it: `focused` itself, or what had it when the menu opened. */
export function focusBeforeMenu(focused: Element | null): Element | null {
  const inMenu = focused === null || focused === document.body || focused.closest('[role="menu"]') !== null;
  return inMenu && beforeMenu?.isConnected ? beforeMenu : focused;
}
