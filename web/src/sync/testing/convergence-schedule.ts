// The seeded schedule of the convergence test: what the users do on which device, and what goes wrong
// between each device and the server, in order. It is made from the seed alone, before anything
// runs, so that a seed always gives the same schedule; items are named by labels ("r3", "f1", "n2"
// for the second request a step creates), which the run maps to the ids it meets.
import { seededRandom } from "@velorn/shared/import/testing/random-tree";
import type { Fault, FaultKind, FaultRoute } from "./fault-proxy";

export type Step =
  | { device: number; act: "update"; target: string }
  /** A collection's parent is null. */
  | { device: number; act: "create"; type: "request" | "folder" | "collection"; parent: string | null; label: string }
  | { device: number; act: "move"; target: string; parent: string; before: number | null }
  | { device: number; act: "remove"; target: string }
  | { device: number; act: "sync" }
  | { device: number; act: "fault"; fault: Fault }
  | { device: number; act: "release" }
  | { device: number; act: "offline" }
  | { device: number; act: "online" }
  | { device: number; act: "kill" }
  | { device: number; act: "killBeforeWrite"; write: number };

/**
 * The workspace every run starts from: two collections with two folders each, two requests in every
 * folder and one at the top of each collection, and a folder with two requests inside f1, so that a
 * delete of c1 or f1 takes a subtree two levels deep.
 */
export const SEED_TREE = {
  collections: ["c1", "c2"],
  folders: { f1: "c1", f2: "c1", f3: "c2", f4: "c2", f5: "f1" } as Record<string, string>,
  requests: { r1: "f1", r2: "f1", r3: "f2", r4: "f2", r5: "f3", r6: "f3", r7: "f4", r8: "f4", r9: "c1", r10: "c2", r11: "f5", r12: "f5" } as Record<string, string>,
};

export const deviceName = (device: number) => String.fromCharCode(65 + device);

const FAULTS: Array<[FaultKind, FaultRoute]> = [
  ["5xx", "batch"],
  ["5xx", "pull"],
  ["drop", "batch"],
  ["drop", "pull"],
  ["late", "batch"],
  ["late", "pull"],
  ["slow", "pull"],
  ["slow", "batch"],
];

/** `ops` steps for `devices` devices; a concurrent edit counts as two. */
export function makeSchedule(seed: number, ops: number, devices: number): Step[] {
  const random = seededRandom(seed);
  const pick = <T>(list: readonly T[]): T => list[random(list.length)]!;
  const requests = Object.keys(SEED_TREE.requests);
  const folders = Object.keys(SEED_TREE.folders);
  const collections = [...SEED_TREE.collections];
  const steps: Step[] = [];
  let created = 0;
  while (steps.length < ops) {
    const device = random(devices);
    const roll = random(100);
    const anyItem = () => pick(random(4) === 0 ? folders : requests);
    if (roll < 22) steps.push({ device, act: "update", target: anyItem() });
    else if (roll < 32) {
      // The same item edited on two devices before either hears of the other.
      const target = anyItem();
      const other = (device + 1 + random(devices - 1)) % devices;
      steps.push({ device, act: "update", target }, { device: other, act: "update", target });
    } else if (roll < 40) {
      // Now and then a collection, so that deleted ones do not leave the run with nothing to edit.
      const kind = random(12) === 0 ? "collection" : random(4) === 0 ? "folder" : "request";
      const label = `${kind === "collection" ? "k" : kind === "folder" ? "g" : "n"}${++created}`;
      const parent = kind === "collection" ? null : pick([...folders, ...collections]);
      steps.push({ device, act: "create", type: kind, parent, label });
      (kind === "collection" ? collections : kind === "folder" ? folders : requests).push(label);
    } else if (roll < 48) {
      const folder = random(3) === 0;
      const target = folder ? pick(folders) : pick(requests);
      steps.push({ device, act: "move", target, parent: pick([...folders, ...collections]), before: random(3) === 0 ? null : random(4) });
    } else if (roll < 54) {
      const kind = random(10);
      steps.push({ device, act: "remove", target: kind === 0 ? pick(collections) : kind < 4 ? pick(folders) : pick(requests) });
    }
    else if (roll < 66) steps.push({ device, act: "sync" });
    else if (roll < 80) {
      const [kind, route] = pick(FAULTS);
      steps.push({ device, act: "fault", fault: { kind, route } });
    } else if (roll < 85) steps.push({ device, act: "release" });
    else if (roll < 89) steps.push({ device, act: "offline" });
    else if (roll < 93) steps.push({ device, act: "online" });
    else if (roll < 96) steps.push({ device, act: "kill" });
    else steps.push({ device, act: "killBeforeWrite", write: 1 + random(6) });
  }
  return steps;
}

export function describeStep(step: Step): string {
  const who = deviceName(step.device);
  switch (step.act) {
    case "update":
      return `${who} edits ${step.target}`;
    case "create":
      return `${who} creates ${step.type} ${step.label}${step.parent === null ? "" : ` in ${step.parent}`}`;
    case "move":
      return `${who} moves ${step.target} into ${step.parent} ${step.before === null ? "at the end" : `before child #${step.before}`}`;
    case "remove":
      return `${who} deletes ${step.target}`;
    case "sync":
      return `${who} sends and pulls`;
    case "fault":
      return `${who}'s next ${step.fault.route}: ${step.fault.kind}`;
    case "release":
      return `${who}'s held requests reach the server`;
    case "offline":
      return `${who} goes offline`;
    case "online":
      return `${who} comes back online`;
    case "kill":
      return `${who} is killed (SIGKILL)`;
    case "killBeforeWrite":
      return `${who} will be killed before its write #${step.write} to its file`;
  }
}
