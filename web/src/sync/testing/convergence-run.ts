import { base64Codec, sealWorkspaceMeta } from "@velorn/shared";
import { seededRandom } from "@velorn/shared/import/testing/random-tree";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { randomBytes } from "node:crypto";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { v7 as uuidv7 } from "uuid";
import type { ApiClient } from "../../api/api-client";
import { generateWorkspaceKey } from "../../crypto/workspace-keys";
import { createMemoryPersistence } from "../../platform/memory-local-store";
import { decodeItemDto, defaultDecode } from "../item-codec";
import { WorkspaceSyncEngine } from "../sync-engine";
import type { ConvergenceDeviceConfig } from "./convergence-device";
import { judgeConvergence, type Journal } from "./convergence-oracle";
import type { DeviceCommand, DeviceEvent, DeviceState, EditResult, ItemState } from "./convergence-protocol";
import { describeStep, deviceName, makeSchedule, SEED_TREE, type Step } from "./convergence-schedule";
import { DeviceDriver, type CommandOutcome } from "./device-driver";
import { FaultProxy } from "./fault-proxy";
import { TrafficLog } from "./traffic-log";

/** The signed-up user whose devices run, and a client of theirs straight to the server. */
export interface ConvergenceAccount {
  origin: string;
  email: string;
  password: string;
  userId: string;
  api: ApiClient;
}

export interface ConvergenceOptions {
  seed: number;
  ops: number;
  devices: number;
  /** The prepared device script (`prepareDeviceProgram`); the TypeScript source without it. */
  deviceScript?: string;
}

export interface ConvergenceResult extends ConvergenceOptions {
  /** Each step as scheduled, with what came of it, then the healing. */
  log: string[];
  /** The faults that met a request, the offline spells and the kills, by kind. */
  faults: Map<string, number>;
  failures: string[];
  /** For each item a failure is about: what the server and every device hold of it, and its traffic. */
  accounts: string[];
  ms: number;
}

// Rounds of sending and pulling on every device after healing; far more than converging takes.
const HEAL_ROUNDS = 12;

/** Plays one seed's schedule against the server and judges the end. */
export async function runConvergence(account: ConvergenceAccount, options: ConvergenceOptions): Promise<ConvergenceResult> {
  const started = performance.now();
  const run = new ConvergenceRun(account, options);
  try {
    await run.play();
  } catch (error) {
    run.failures.push(`the run broke off: ${error instanceof Error ? (error.stack ?? error.message) : String(error)}`);
  } finally {
    await run.close();
  }
  const { log, faults, failures, accounts } = run;
  return { seed: options.seed, ops: options.ops, devices: options.devices, log, faults, failures, accounts, ms: performance.now() - started };
}

/** The seed, the schedule with what came of each step, and every failure, as a failing run prints it. */
export function describeRun(result: ConvergenceResult): string {
  const faults = [...result.faults].map(([kind, count]) => `${count} ${kind}`).join(", ") || "none";
  return [
    `seed ${result.seed}: ${result.devices} devices, ${result.ops} steps, faults: ${faults}, ${(result.ms / 1000).toFixed(1)} s`,
    ...result.log.map((line) => `  ${line}`),
    result.failures.length === 0 ? "converged" : `${result.failures.length} failures:`,
    ...result.failures.map((failure) => `  - ${failure}`),
    ...result.accounts,
  ].join("\n");
}

class ConvergenceRun {
  readonly log: string[] = [];
  readonly failures: string[] = [];
  readonly accounts: string[] = [];
  readonly faults = new Map<string, number>();
  private readonly journal: Journal = { edits: [], deletes: [], offers: [] };
  private readonly ids = new Map<string, string>();
  private readonly labels = new Map<string, string>();
  private readonly dir = mkdtempSync(path.join(tmpdir(), "velorn-convergence-"));
  private readonly workspaceId = uuidv7();
  private readonly workspaceKey = generateWorkspaceKey();
  private readonly keyRing = new MapKeyRing().set(this.workspaceId, 1, this.workspaceKey);
  private readonly traffic = new TrafficLog(this.workspaceId, (dto) => decodeItemDto(dto, this.workspaceId, this.keyRing, defaultDecode).item, (id) => this.label(id));
  private readonly proxies: FaultProxy[] = [];
  private readonly drivers: Array<DeviceDriver | null> = [];
  private readonly configs: ConvergenceDeviceConfig[] = [];
  /** Conflicts each device offered that its user has not chosen on yet. */
  private readonly offered: string[][] = [];
  private readonly choices: (bound: number) => number;
  private step = 0;
  private keeps = 0;

  constructor(
    private readonly account: ConvergenceAccount,
    private readonly options: ConvergenceOptions,
  ) {
    this.choices = seededRandom(options.seed ^ 0x5eed);
  }

  async play(): Promise<void> {
    const schedule = makeSchedule(this.options.seed, this.options.ops, this.options.devices);
    await this.seedWorkspace();
    for (let device = 0; device < this.options.devices; device++) {
      this.proxies.push(await FaultProxy.start(this.account.origin, (exchange) => this.traffic.record(deviceName(device), this.step, exchange)));
      this.configs.push({
        origin: this.proxies[device]!.origin,
        email: this.account.email,
        password: this.account.password,
        userId: this.account.userId,
        workspaceId: this.workspaceId,
        workspaceKey: base64Codec.encode(this.workspaceKey),
        localDbKey: base64Codec.encode(generateWorkspaceKey()),
        dbFile: path.join(this.dir, `device-${deviceName(device)}.db`),
      });
      this.offered.push([]);
      this.drivers.push(null);
    }
    await Promise.all(this.configs.map((_, device) => this.startDevice(device)));
    for (const step of schedule) {
      this.step += 1;
      const outcome = await this.playStep(step);
      this.log.push(`${this.step}. ${describeStep(step)}${outcome ? ` → ${outcome}` : ""}`);
      await this.chooseOnConflicts();
    }
    await this.heal();
  }

  async close(): Promise<void> {
    await Promise.all(this.drivers.map((driver) => driver?.kill()));
    await Promise.all(this.proxies.map((proxy) => proxy.close()));
    rmSync(this.dir, { recursive: true, force: true });
  }

  private label = (id: string) => this.labels.get(id) ?? `item ${id.slice(-8)}`;

  private name(label: string, id: string): void {
    this.ids.set(label, id);
    this.labels.set(id, label);
  }

  private count(kind: string): void {
    this.faults.set(kind, (this.faults.get(kind) ?? 0) + 1);
  }

  private reader(): WorkspaceSyncEngine {
    return new WorkspaceSyncEngine({
      workspaceId: this.workspaceId,
      userId: this.account.userId,
      api: this.account.api,
      keyRing: this.keyRing,
      persistence: createMemoryPersistence(),
    });
  }

  private async seedWorkspace(): Promise<void> {
    await this.account.api.workspaces.create({
      id: this.workspaceId,
      name: sealWorkspaceMeta(this.workspaceId, this.keyRing, { schemaVersion: 1, name: `Seed ${this.options.seed}`, description: "" }),
      keyGrant: { keyVersion: 1, sealedKey: base64Codec.encode(randomBytes(80)) },
    });
    const engine = this.reader();
    await engine.load();
    for (const label of SEED_TREE.collections) this.name(label, engine.createCollection(label).id);
    for (const [label, parent] of Object.entries(SEED_TREE.folders)) this.name(label, engine.createFolder(this.ids.get(parent)!, label)!.id);
    for (const [label, parent] of Object.entries(SEED_TREE.requests)) this.name(label, engine.createRequest(this.ids.get(parent)!, { name: label }).id);
    await engine.flush();
    await engine.settled();
    engine.dispose();
  }

  /** The device's process over its file; the conflicts it offered before a kill are still there to choose on. */
  private async startDevice(device: number): Promise<void> {
    this.drivers[device] = await DeviceDriver.start(this.configs[device]!, (event) => this.heard(device, event), this.options.deviceScript);
  }

  /** The device's process, started again over its file if it is down; an end other than a kill is a failure. */
  private async running(device: number): Promise<DeviceDriver> {
    const driver = this.drivers[device]!;
    if (driver.alive) return driver;
    if (driver.killed) this.count("kill");
    else this.failures.push(`${deviceName(device)} ended by itself before step ${this.step}: ${driver.ending()}`);
    await this.startDevice(device);
    this.log.push(`   ${deviceName(device)} starts again over its file`);
    return this.drivers[device]!;
  }

  private heard(device: number, event: Exclude<DeviceEvent, { event: "ready" }>): void {
    const who = deviceName(device);
    this.journal.offers.push({ kind: event.event === "conflict" ? "conflict" : "refusal", device: who, step: this.step, itemId: event.id, localMarks: event.localMarks });
    if (event.event === "conflict") {
      this.offered[device]!.push(event.id);
      this.log.push(`   ${who} is offered a conflict on ${this.label(event.id)}`);
    } else {
      this.log.push(`   ${who}'s change of ${this.label(event.id)} was refused (${event.code})`);
    }
  }

  /** Sends a command; a failed command is a failure of the run, a death is told as null. */
  private async command(device: number, command: DeviceCommand): Promise<unknown> {
    const outcome = await this.outcomeOf(device, command);
    return "died" in outcome || !outcome.ok ? null : outcome.result;
  }

  /** A command's outcome; a failed command is a failure of the run. */
  private async outcomeOf(device: number, command: DeviceCommand): Promise<CommandOutcome> {
    const driver = await this.running(device);
    const outcome = await driver.send(command);
    if (!("died" in outcome) && !outcome.ok) this.failures.push(`step ${this.step}: ${deviceName(device)} failed to ${command.do}: ${outcome.error}`);
    return outcome;
  }

  /**
   * An edit journaled once the device answers it saved; one it made but died before answering is
   * journaled as maybe saved, since its writes may have reached the file and it may yet go out.
   */
  private async edit(device: number, command: DeviceCommand, what: string): Promise<string> {
    const outcome = await this.outcomeOf(device, command);
    if (!("died" in outcome) && !outcome.ok) return "failed";
    const result = "died" in outcome ? outcome.made : (outcome.result as EditResult);
    if (result === undefined) return "died before it was saved";
    if (!result.applied) return "nothing to apply it to here";
    const who = deviceName(device);
    const maybe = "died" in outcome;
    const saved = maybe ? "died as it was saved: maybe saved" : "saved";
    if (result.seen !== undefined) {
      this.journal.deletes.push({ device: who, step: this.step, itemId: result.id!, seen: result.seen, what, maybe });
      return saved;
    }
    const mark = "mark" in command ? command.mark : "";
    this.journal.edits.push({ label: mark, device: who, step: this.step, itemId: result.id!, what, maybe });
    return `${saved} ${mark}`;
  }

  private async playStep(step: Step): Promise<string | null> {
    const { device } = step;
    const proxy = this.proxies[device]!;
    const mark = `e${this.step}`;
    const idOf = (label: string) => this.ids.get(label);
    switch (step.act) {
      case "update": {
        const id = idOf(step.target);
        return id ? this.edit(device, { do: "update", id, mark }, describeStep(step)) : "never made";
      }
      case "create": {
        const parentId = step.parent === null ? null : idOf(step.parent);
        if (parentId === undefined) return "never made";
        const outcome = await this.edit(device, { do: "create", type: step.type, parentId, mark }, describeStep(step));
        const made = this.journal.edits.at(-1);
        if (made?.label === mark) this.name(step.label, made.itemId);
        return outcome;
      }
      case "move": {
        const [id, parentId] = [idOf(step.target), idOf(step.parent)];
        return id && parentId ? this.edit(device, { do: "move", id, parentId, before: step.before, mark }, describeStep(step)) : "never made";
      }
      case "remove": {
        const id = idOf(step.target);
        return id ? this.edit(device, { do: "remove", id }, describeStep(step)) : "never made";
      }
      case "sync":
        await this.command(device, { do: "sync" });
        return null;
      case "killBeforeWrite":
        await this.command(device, { do: "killBeforeWrite", write: step.write });
        return null;
      case "fault":
        proxy.arm(step.fault);
        return null;
      case "release":
        await proxy.release();
        return null;
      case "offline":
        if (!proxy.offline) this.count("offline spell");
        proxy.offline = true;
        return null;
      case "online":
        proxy.offline = false;
        return null;
      case "kill": {
        const driver = this.drivers[device]!;
        if (!driver.alive) return "already down";
        await driver.kill();
        return null;
      }
    }
  }

  /** The users choose on the conflicts their devices offered, each by the seed: keep mine or use theirs. */
  private async chooseOnConflicts(): Promise<void> {
    for (let device = 0; device < this.options.devices; device++) {
      while (this.drivers[device]!.alive && this.offered[device]!.length > 0) {
        const id = this.offered[device]!.shift()!;
        const choice = this.choices(2) === 0 ? "mine" : "theirs";
        const mark = `k${++this.keeps}`;
        const what = `${deviceName(device)} keeps mine on ${this.label(id)}`;
        const outcome = choice === "mine" ? await this.edit(device, { do: "resolve", id, choice, mark }, what) : await this.command(device, { do: "resolve", id, choice, mark });
        const made = this.journal.edits.at(-1);
        if (made?.label === mark && made.itemId !== id) this.name(`${this.label(id)}'`, made.itemId);
        this.log.push(`   ${choice === "mine" ? `${what} → ${String(outcome)}` : `${deviceName(device)} uses theirs on ${this.label(id)}`}`);
      }
    }
  }

  /**
   * The network comes back, held requests reach the server, every device runs again and sends and
   * pulls, round after round, until the server stops changing and every device is idle with nothing
   * pending; then the end is judged.
   */
  private async heal(): Promise<void> {
    for (const proxy of this.proxies) await proxy.heal();
    for (const proxy of this.proxies) for (const kind of proxy.injected) this.count(kind);
    const devices = this.drivers.map((_, device) => device);
    const reader = this.reader();
    await reader.load();
    let lastSeq = -1;
    let states: Array<DeviceState | null> = [];
    let rounds = 0;
    for (let settled = false; !settled; ) {
      if (++rounds > HEAL_ROUNDS) {
        this.failures.push(`the devices did not settle in ${HEAL_ROUNDS} rounds of sending and pulling after the network healed`);
        break;
      }
      const heard = this.journal.offers.length;
      await Promise.all(devices.map((device) => this.command(device, { do: "heal" })));
      await this.chooseOnConflicts();
      states = (await Promise.all(devices.map((device) => this.command(device, { do: "state" })))) as Array<DeviceState | null>;
      await reader.pull();
      const { lastSeq: seq } = reader.getSnapshot();
      settled = seq === lastSeq && heard === this.journal.offers.length && states.every((state) => state?.status === "idle" && !state.pending);
      lastSeq = seq;
    }
    this.log.push(`healed: the network came back, held requests reached the server, ${rounds} rounds of sending and pulling`);
    const server: ItemState[] = [...reader.getSnapshot().items.values()].map(({ id, type, parentId, collectionId, sortKey, version, deleted, payload }) => ({
      id, type, parentId, collectionId, sortKey, version, deleted, payload,
    }));
    reader.dispose();
    const final = states.flatMap((state, device) => (state ? [{ name: deviceName(device), state }] : []));
    const failures = judgeConvergence(this.journal, { server, devices: final }, this.label);
    this.failures.push(...failures.map((failure) => failure.text));
    const about = new Set(failures.flatMap((failure) => (failure.itemId === null ? [] : [failure.itemId])));
    // An item under a deleted parent went with it: the parent's account tells how.
    for (const id of [...about]) {
      const parentId = server.find((item) => item.id === id)?.parentId;
      if (parentId && !server.find((item) => item.id === parentId && !item.deleted)) about.add(parentId);
    }
    for (const id of about) this.accounts.push(this.accountOf(id, server, final));
  }

  /** What the server and each device finally hold of the item, and every exchange that carried it. */
  private accountOf(id: string, server: ItemState[], final: Array<{ name: string; state: DeviceState }>): string {
    const held = (items: ItemState[]) => {
      const item = items.find((each) => each.id === id);
      return item ? this.traffic.describe(item) : "nothing";
    };
    return [
      `${this.label(id)}:`,
      `  the server holds ${held(server)}`,
      ...final.map(({ name, state }) => `  ${name} holds ${held(state.items)}`),
      ...this.traffic.of(id).map((line) => `  ${line}`),
    ].join("\n");
  }
}
