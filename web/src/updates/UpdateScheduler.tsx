import { useEffect } from "react";
import { useBridge } from "../platform/bridge-context";
import { runUpdateCheck } from "./updater-store";

export const FIRST_CHECK_DELAY_MS = 10_000;
export const CHECK_INTERVAL_MS = 21_600_000;

/** Checks for updates in the background: once shortly after start, then every 6 hours. */
export function UpdateScheduler() {
  const { updater } = useBridge();
  useEffect(() => {
    if (!updater) return;
    const first = setTimeout(() => void runUpdateCheck(updater), FIRST_CHECK_DELAY_MS);
    const repeating = setInterval(() => void runUpdateCheck(updater), CHECK_INTERVAL_MS);
    return () => {
      clearTimeout(first);
      clearInterval(repeating);
    };
  }, [updater]);
  return null;
}
