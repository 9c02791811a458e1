/**
 * What sign-out and a session the server ended must clear so that the next user on this page starts
 * clean. Each owner of per-user state registers its reset here once; the session layer runs them all.
 */
const resets = new Map<string, () => void>();

/** Registers (or replaces) the reset of one owner, named so that registering again does not add a twin. */
export function registerSignOutReset(owner: string, reset: () => void): void {
  resets.set(owner, reset);
}

/**
 * Runs every registered reset. One that throws must not keep the others from clearing their state or
 * stop the sign-out itself, so its failure is only reported.
 */
export function runSignOutResets(): void {
  for (const [owner, reset] of resets) {
    try {
      reset();
    } catch (error) {
      console.error(`Sign-out reset of ${owner} failed`, error);
    }
  }
}
