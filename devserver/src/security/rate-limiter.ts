import type { Clock } from "../util/clock";
import { tooManyRequests } from "../http/api-error";

export interface RateRule {
  limit: number;
  windowMs: number;
}

interface Window {
  startedAt: number;
  count: number;
}

/** Counts events per key in fixed windows; kept in memory, so a restart forgives everyone. */
export class RateLimiter {
  private readonly windows = new Map<string, Window>();

  constructor(private readonly clock: Clock) {}

  /** Throws `RATE_LIMITED` once `key` has used up its rule in the current window; otherwise counts one. */
  consume(key: string, rule: RateRule): void {
    const now = this.clock();
    let window = this.windows.get(key);
    if (!window || now - window.startedAt >= rule.windowMs) {
      window = { startedAt: now, count: 0 };
      this.windows.set(key, window);
    }
    if (window.count >= rule.limit) {
      throw tooManyRequests("RATE_LIMITED", Math.max(1, Math.ceil((window.startedAt + rule.windowMs - now) / 1000)));
    }
    window.count += 1;
  }

  /**
   * Gives back one event counted in the current window, for rules that count only failures: the event is
   * counted before the slow check, so that parallel attempts cannot all pass, and refunded when it succeeded.
   */
  refund(key: string): void {
    const window = this.windows.get(key);
    if (window && window.count > 0) window.count -= 1;
  }

  /** Forgets a key, for example after a successful sign-in. */
  reset(key: string): void {
    this.windows.delete(key);
  }
}

export const RATE_RULES = {
  /** Failed password checks per account from one client address. */
  login: { limit: 10, windowMs: 15 * 60_000 },
  /** Failed password checks from one client address across all accounts. */
  loginPerAddress: { limit: 100, windowMs: 15 * 60_000 },
  /** Failed password-reset code checks per account, across codes: a new code every minute adds no guesses. */
  passwordResetCode: { limit: 10, windowMs: 60 * 60_000 },
  /** Code checks on account settings per user. */
  codeCheck: { limit: 10, windowMs: 15 * 60_000 },
  /** Second-factor codes at sign-in per account, across challenges: each password gives a new challenge. */
  secondFactor: { limit: 10, windowMs: 15 * 60_000 },
  /** Sign-ups per address. */
  signup: { limit: 10, windowMs: 60 * 60_000 },
} satisfies Record<string, RateRule>;
