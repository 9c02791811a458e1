import type { ToastTone } from "./tone";

export interface ToastItem {
  id: number;
  tone: ToastTone;
  message: string;
}

/** At most this many toasts are on screen; a new one pushes out the oldest. */
export const MAX_VISIBLE_TOASTS = 3;

export function appendToast(shown: readonly ToastItem[], toast: ToastItem): ToastItem[] {
  return [...shown.slice(-(MAX_VISIBLE_TOASTS - 1)), toast];
}

export function toastDuration(tone: ToastTone): number {
  return tone === "danger" ? 8000 : 5000;
}
