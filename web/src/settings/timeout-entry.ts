import { isValidTimeout } from "./app-settings";

/** The time-out an entry asks for, rounded to whole milliseconds; null when it is not one to store. */
export function timeoutFromEntry(text: string): number | null {
  if (text.trim() === "") return null;
  const value = Math.round(Number(text));
  return Number.isFinite(value) && isValidTimeout(value) ? value : null;
}
