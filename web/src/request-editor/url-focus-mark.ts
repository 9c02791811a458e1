let marked: string | null = null;

/**
 * One slot for the request that should open with its URL field focused: the action that creates a
 * request to type into sets it, and that request's editor takes it once.
 */
export const urlFocusMark = {
  set(itemId: string): void {
    marked = itemId;
  },
  take(itemId: string): boolean {
    if (marked !== itemId) return false;
    marked = null;
    return true;
  },
};
