import { useEffect, useRef, useState } from "react";

export interface InlineRenameInputProps {
  initial: string;
  onCommit: (name: string) => void;
  onCancel: () => void;
  testId?: string;
  maxLength?: number;
  /** Commit even an unchanged name (an emptied one becomes `initial`). */
  commitUnchanged?: boolean;
}

/** The name of an item edited in place: Enter or leaving commits, Escape cancels, at most once. */
export function InlineRenameInput({ initial, onCommit, onCancel, testId, maxLength = 200, commitUnchanged = false }: InlineRenameInputProps) {
  const [value, setValue] = useState(initial);
  const input = useRef<HTMLInputElement | null>(null);
  const finished = useRef(false);
  // A menu closing hands the focus back to its trigger one turn later; until then a lost focus is not a commit.
  const ready = useRef(false);

  useEffect(() => {
    input.current?.focus();
    input.current?.select();
    const timer = setTimeout(() => {
      ready.current = true;
      if (document.activeElement !== input.current) input.current?.focus();
    }, 0);
    return () => clearTimeout(timer);
  }, []);

  const finish = (commit: boolean) => {
    if (finished.current) return;
    finished.current = true;
    if (!commit) return onCancel();
    const trimmed = value.trim();
    if (commitUnchanged) return onCommit(trimmed === "" ? initial : trimmed);
    if (trimmed !== "" && trimmed !== initial) onCommit(trimmed);
    else onCancel();
  };

  return (
    <input
      ref={input}
      className="vn-tree__rename"
      aria-label="Name"
      data-testid={testId}
      value={value}
      maxLength={maxLength}
      onChange={(event) => setValue(event.target.value)}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === "Enter") finish(true);
        else if (event.key === "Escape") finish(false);
      }}
      onBlur={() => ready.current && finish(true)}
      onClick={(event) => event.stopPropagation()}
      onDoubleClick={(event) => event.stopPropagation()}
      onPointerDown={(event) => event.stopPropagation()}
    />
  );
}
