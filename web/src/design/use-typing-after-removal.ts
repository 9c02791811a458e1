import { useCallback, useRef, type ChangeEvent, type ChangeEventHandler } from "react";
import { keepTypingAfterRemoval } from "./typing-targets";

/**
 * A ref for a text input whose last keys may arrive after a click removed it: they still reach what
 * the input edits, through the last `onChange` it was drawn with.
 */
export function useTypingAfterRemoval(onChange: ChangeEventHandler<HTMLInputElement> | undefined): (input: HTMLInputElement | null) => void {
  const latest = useRef(onChange);
  latest.current = onChange;
  return useCallback((input: HTMLInputElement | null) => {
    if (input) keepTypingAfterRemoval(input, () => latest.current?.({ target: input, currentTarget: input } as ChangeEvent<HTMLInputElement>));
  }, []);
}
