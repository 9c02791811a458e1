import { useLayoutEffect, useRef, type RefObject } from "react";

/**
 * Typing into a table's trailing row makes a new row, a new element: this carries the caret over to
 * the cell of that row with the given test id once it is drawn, at the end of its text.
 */
export function useCarriedFocus(container: RefObject<HTMLElement | null>): (cellTestId: string) => void {
  const pending = useRef<string | null>(null);
  useLayoutEffect(() => {
    if (pending.current === null) return;
    const input = container.current?.querySelector<HTMLInputElement>(`[data-testid="${pending.current}"]`);
    if (!input) return;
    pending.current = null;
    input.focus();
    input.setSelectionRange(input.value.length, input.value.length);
  });
  return (cellTestId) => {
    pending.current = cellTestId;
  };
}
