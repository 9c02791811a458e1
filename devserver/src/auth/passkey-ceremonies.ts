import { newEntityId } from "@velorn/shared";
import { randomBytes } from "node:crypto";
import type { Clock } from "../util/clock";

export type CeremonyKind = "register" | "login";

interface PendingCeremony {
  kind: CeremonyKind;
  userId: string | null;
  challenge: string;
  expiresAt: number;
}

const CEREMONY_TTL_MS = 5 * 60_000;

/** Pending passkey challenges; short-lived and single-use, so they live in memory only. */
export class PasskeyCeremonies {
  private readonly pending = new Map<string, PendingCeremony>();

  constructor(private readonly clock: Clock) {}

  start(kind: CeremonyKind, userId: string | null): { challengeId: string; challenge: string } {
    const now = this.clock();
    for (const [id, ceremony] of this.pending) if (ceremony.expiresAt <= now) this.pending.delete(id);
    const challengeId = newEntityId(now);
    const challenge = randomBytes(32).toString("base64url");
    this.pending.set(challengeId, { kind, userId, challenge, expiresAt: now + CEREMONY_TTL_MS });
    return { challengeId, challenge };
  }

  /** Takes a ceremony out, whatever its outcome will be; null when unknown, expired or of another kind. */
  take(challengeId: string, kind: CeremonyKind): { userId: string | null; challenge: string } | null {
    const ceremony = this.pending.get(challengeId);
    this.pending.delete(challengeId);
    if (!ceremony || ceremony.kind !== kind || ceremony.expiresAt <= this.clock()) return null;
    return { userId: ceremony.userId, challenge: ceremony.challenge };
  }
}
