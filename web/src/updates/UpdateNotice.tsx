/** Offers an update the scheduler found; nothing can be found yet, so nothing is shown. */
export function UpdateNotice() {
  return null;
}
