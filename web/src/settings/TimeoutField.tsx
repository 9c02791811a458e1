import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { MAX_TIMEOUT_MS, MIN_TIMEOUT_MS } from "./app-settings";
import { timeoutFromEntry } from "./timeout-entry";

export interface TimeoutFieldProps {
  id: string;
  describedBy: string;
  value: number;
  onCommit: (timeoutMs: number) => void;
}

/**
 * The typed text stays local until the entry is finished (blur or Enter): storing every keystroke
 * would save 3, then 30, then 300 on the way to 30000.
 */
export function TimeoutField({ id, describedBy, value, onCommit }: TimeoutFieldProps) {
  const [typed, setTyped] = useState<string | null>(null);
  const latest = useRef({ typed, onCommit });
  latest.current = { typed, onCommit };

  const storeEntry = (text: string | null) => {
    const timeoutMs = text === null ? null : timeoutFromEntry(text);
    if (timeoutMs !== null) latest.current.onCommit(timeoutMs);
  };

  const commit = () => {
    storeEntry(typed);
    setTyped(null);
  };

  // Closing the dialog while typing counts as finishing the entry.
  useEffect(() => () => storeEntry(latest.current.typed), []);

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Enter") commit();
  };

  return (
    <input
      id={id}
      type="number"
      className="vn-settings-number"
      min={MIN_TIMEOUT_MS}
      max={MAX_TIMEOUT_MS}
      aria-describedby={describedBy}
      data-testid="settings-default-timeout"
      value={typed ?? String(value)}
      onChange={(event) => setTyped(event.target.value)}
      onBlur={commit}
      onKeyDown={onKeyDown}
    />
  );
}
