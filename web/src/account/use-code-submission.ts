import { useRef, useState } from "react";

/**
 * One code check at a time: the sixth digit can submit by itself while Enter also submits, and a
 * second check would spend one of the user's few attempts on the same code.
 */
export function useCodeSubmission() {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const run = async (check: () => Promise<void>, onFailure: (failure: unknown) => void) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await check();
    } catch (failure) {
      onFailure(failure);
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return { busy, run };
}
