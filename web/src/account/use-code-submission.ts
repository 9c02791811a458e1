import { useRef, useState } from "react";

/**
 * One call at a time: the sixth digit can submit by itself while Enter also submits, and a second
 * check would spend one of the user's few attempts on the same code; a double click on a resend
 * would ask for two codes, the second refused as too soon.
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
