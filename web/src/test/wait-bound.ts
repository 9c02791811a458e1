import { vi } from "vitest";

/**
 * How long a wait for what a test expects may take before the test fails. A wait ends as soon as the
 * thing appears; on a busy machine the work behind it (a store opening, a server's answer, a screen's
 * code loading) can take seconds, so this only stops a wait that never would end.
 */
export const WAIT_BOUND_MS = 10_000;

/** Retries the check until it passes, within the bound above. */
export const eventually = <T>(check: () => T | Promise<T>): Promise<T> => vi.waitFor(check, { timeout: WAIT_BOUND_MS });
