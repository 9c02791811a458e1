// Generators whose value is fresh at every use. The random source and the clock are injectable so
// that callers (and tests) can make the values reproducible.
import { secureRandomBytes, uuidV4, type RandomBytes } from "../ids/uuid";

export interface DynamicSources {
  /** Uniform in [0, 1). */
  random: () => number;
  randomBytes: RandomBytes;
  /** Milliseconds since 1970-01-01 UTC. */
  now: () => number;
}

export const defaultDynamicSources: DynamicSources = {
  random: Math.random,
  randomBytes: secureRandomBytes,
  now: Date.now,
};

export interface DynamicVariable {
  description: string;
  generate: (sources: DynamicSources) => string;
}

const FIRST_NAMES = ["Asha", "Ben", "Chen", "Diego", "Elena", "Farah", "Gita", "Hugo", "Ines", "Jon"] as const;
const LAST_NAMES = ["Rao", "Smith", "Li", "Garcia", "Novak", "Khan", "Mehta", "Martin", "Silva", "Kim"] as const;
const ALPHANUMERIC = [..."abcdefghijklmnopqrstuvwxyz0123456789"];
/** Reserved for examples, so a generated address never reaches a real mailbox. */
const EMAIL_DOMAIN = "example.com";

/** a + floor(r × (b − a + 1)): every integer from a to b, both included, equally likely. */
export function randomIntBetween(a: number, b: number, random: () => number): number {
  return a + Math.floor(random() * (b - a + 1));
}

function pick<T>(list: readonly T[], random: () => number): T {
  return list[randomIntBetween(0, list.length - 1, random)]!;
}

const uuid: DynamicVariable["generate"] = (sources) => uuidV4(sources.randomBytes);

export const dynamicVariables: Readonly<Record<string, DynamicVariable>> = {
  $guid: { description: "A v4 UUID", generate: uuid },
  $timestamp: {
    description: "Current Unix timestamp in seconds",
    generate: ({ now }) => String(Math.floor(now() / 1000)),
  },
  $isoTimestamp: {
    description: "Current ISO timestamp (UTC)",
    generate: ({ now }) => new Date(now()).toISOString(),
  },
  $randomInt: { description: "A random integer 0–1000", generate: ({ random }) => String(randomIntBetween(0, 1000, random)) },
  $randomUUID: { description: "A random v4 UUID", generate: uuid },
  $randomEmail: {
    description: "A random email address",
    generate: ({ random }) => {
      const first = pick(FIRST_NAMES, random).toLowerCase();
      const last = pick(LAST_NAMES, random).toLowerCase();
      return `${first}.${last}${randomIntBetween(1, 999, random)}@${EMAIL_DOMAIN}`;
    },
  },
  $randomFirstName: { description: "A random first name", generate: ({ random }) => pick(FIRST_NAMES, random) },
  $randomLastName: { description: "A random last name", generate: ({ random }) => pick(LAST_NAMES, random) },
  $randomBoolean: { description: "true or false", generate: ({ random }) => (random() < 0.5 ? "true" : "false") },
  $randomAlphaNumeric: {
    description: "A random letter or digit",
    generate: ({ random }) => pick(ALPHANUMERIC, random),
  },
};

export function isDynamicVariable(name: string): boolean {
  return Object.hasOwn(dynamicVariables, name);
}
