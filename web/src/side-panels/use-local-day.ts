import { useEffect, useState } from "react";

/** The next local midnight after a moment; on the calendar, so a 23- or 25-hour day ends where it should. */
export function nextLocalMidnight(moment: number): number {
  const date = new Date(moment);
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + 1).getTime();
}

/**
 * A moment of the current local day, replaced at each local midnight: a window left open overnight
 * moves "Today" to "Yesterday" without waiting for something else to redraw it.
 */
export function useLocalDay(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setTimeout(() => setNow(Date.now()), Math.max(0, nextLocalMidnight(now) - Date.now()));
    return () => clearTimeout(timer);
  }, [now]);
  return now;
}
