import type { PasskeyCeremonies } from "./auth/passkey-ceremonies";
import type { Db } from "./db/database";
import type { Mailer } from "./mail/mailer";
import type { RateLimiter } from "./security/rate-limiter";
import type { ServerSettings } from "./settings";
import type { FaultPlan } from "./testing/faults";
import type { AdvanceableClock, Clock } from "./util/clock";

/** Everything a request handler may reach; one per running server. */
export interface ServerContext {
  db: Db;
  settings: ServerSettings;
  clock: Clock;
  /** The clock behind `clock` when the server runs in test mode, which the test hooks move forward. */
  testClock: AdvanceableClock | null;
  mailer: Mailer;
  limiter: RateLimiter;
  faults: FaultPlan;
  jwtSecret: Buffer;
  ceremonies: PasskeyCeremonies;
  /** The origin browsers see on the pages that use passkeys; known once the server listens. */
  webAuthnOrigin: string;
}
