import { splitRecoveryWords } from "@velorn/shared";

export const RECOVERY_WORD_COUNT = 24;

/**
 * What pasting into box `index` (from 0) does to the boxes: null when the paste is an ordinary one
 * (fewer than two words); otherwise the new boxes and the box to focus. A whole Recovery Key fills
 * from the first box wherever it was pasted; a part fills from the box pasted into, and words past
 * the last box are dropped.
 */
export function pasteRecoveryWords(boxes: readonly string[], index: number, pasted: string): { boxes: string[]; focus: number } | null {
  const words = splitRecoveryWords(pasted);
  if (words.length < 2) return null;
  const start = words.length === RECOVERY_WORD_COUNT ? 0 : index;
  const next = [...boxes];
  const fitting = words.slice(0, RECOVERY_WORD_COUNT - start);
  fitting.forEach((word, offset) => (next[start + offset] = word));
  return { boxes: next, focus: start + fitting.length - 1 };
}
