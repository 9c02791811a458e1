import { useCallback, useEffect, useState } from "react";
import { formatCountdown } from "./auth-messages";

const TICK_MS = 1_000;

export interface Countdown {
  /** Whole seconds left, rounded up, never below 0. */
  remaining: number;
  label: string;
  restart: (seconds: number) => void;
}

const secondsUntil = (deadline: number) => Math.max(0, Math.ceil((deadline - Date.now()) / 1000));

export function useCountdown(seconds: number): Countdown {
  const [deadline, setDeadline] = useState(() => Date.now() + seconds * 1000);
  const [remaining, setRemaining] = useState(() => secondsUntil(deadline));

  useEffect(() => {
    setRemaining(secondsUntil(deadline));
    const timer = setInterval(() => setRemaining(secondsUntil(deadline)), TICK_MS);
    return () => clearInterval(timer);
  }, [deadline]);

  const restart = useCallback((next: number) => setDeadline(Date.now() + next * 1000), []);
  return { remaining, label: formatCountdown(remaining), restart };
}
