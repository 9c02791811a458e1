export interface FaultRule {
  /** How many matching requests it still applies to. */
  count: number;
  /** Applies to API paths that begin with this text (all of /v1/ when absent). */
  pathPrefix: string;
  /** Applies to requests of this method only (all methods when absent). */
  method?: string;
}

export interface FailRule extends FaultRule {
  status: number;
  /** The error the answer carries: a server error unless told, or a refusal such as a client error's. */
  code: string;
  message: string;
}

export interface DelayRule extends FaultRule {
  ms: number;
}

export type FaultAction = { kind: "fail"; status: number; code: string; message: string } | { kind: "drop" };

/** Faults that tests arm through the hooks; each rule is spent by the requests it hits. */
export class FaultPlan {
  refuseNextRefresh = false;
  private fail: FailRule | null = null;
  private drop: FaultRule | null = null;
  private delay: DelayRule | null = null;

  arm(faults: { refuseNextRefresh?: boolean; fail?: FailRule; drop?: FaultRule; delay?: DelayRule }): void {
    if (faults.refuseNextRefresh !== undefined) this.refuseNextRefresh = faults.refuseNextRefresh;
    if (faults.fail) this.fail = { ...faults.fail };
    if (faults.drop) this.drop = { ...faults.drop };
    if (faults.delay) this.delay = { ...faults.delay };
  }

  clear(): void {
    this.refuseNextRefresh = false;
    this.fail = null;
    this.drop = null;
    this.delay = null;
  }

  /** Milliseconds to hold a request at `path` before handling it (0: none). */
  takeDelay(method: string, path: string): number {
    if (!spend(this.delay, method, path)) return 0;
    const ms = this.delay!.ms;
    if (this.delay!.count === 0) this.delay = null;
    return ms;
  }

  /** What to do instead of answering a request at `path`, if anything. */
  takeAction(method: string, path: string): FaultAction | null {
    if (spend(this.drop, method, path)) {
      if (this.drop!.count === 0) this.drop = null;
      return { kind: "drop" };
    }
    if (spend(this.fail, method, path)) {
      const { status, code, message } = this.fail!;
      if (this.fail!.count === 0) this.fail = null;
      return { kind: "fail", status, code, message };
    }
    return null;
  }

  /** True once for the refresh that the test wants refused. */
  takeRefreshRefusal(): boolean {
    const refuse = this.refuseNextRefresh;
    this.refuseNextRefresh = false;
    return refuse;
  }
}

function spend(rule: FaultRule | null, method: string, path: string): boolean {
  if (!rule || rule.count <= 0 || !path.startsWith(rule.pathPrefix) || (rule.method !== undefined && rule.method !== method)) return false;
  rule.count -= 1;
  return true;
}
