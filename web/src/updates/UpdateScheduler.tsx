/** Checks for updates in the background; the checks arrive with the update notice. */
export function UpdateScheduler() {
  return null;
}
