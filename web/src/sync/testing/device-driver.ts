import { spawn, type ChildProcess } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import type { DeviceCommand, DeviceEvent, DeviceMade, DeviceReply, EditResult } from "./convergence-protocol";
import type { ConvergenceDeviceConfig } from "./convergence-device";

/** How a command ended: its reply, or the process gone before it answered, with the edit it made in memory first, if any. */
export type CommandOutcome = DeviceReply | { died: true; made?: EditResult };

/**
 * The driver's side of one convergence device process: starts it, sends it commands one at a time
 * and hears its replies and events, and kills it outright.
 */
export class DeviceDriver {
  private next = 1;
  private readonly waiting = new Map<number, (outcome: CommandOutcome) => void>();
  /** The edits commands waiting for their answer made in memory. */
  private readonly made = new Map<number, EditResult>();
  private readonly exited: Promise<void>;
  private stderr = "";

  private constructor(private readonly child: ChildProcess, onEvent: (event: Exclude<DeviceEvent, { event: "ready" }>) => void, ready: () => void) {
    this.exited = new Promise((resolve) => child.once("exit", () => resolve()));
    void this.exited.then(() => {
      for (const [n, answer] of this.waiting) answer({ died: true, made: this.made.get(n) });
      this.waiting.clear();
    });
    // A command written as the process dies is lost with it; the exit answers the command.
    child.stdin!.on("error", () => undefined);
    child.stderr!.on("data", (chunk: Buffer) => (this.stderr = (this.stderr + chunk.toString()).slice(-4000)));
    createInterface({ input: child.stdout! }).on("line", (line) => {
      const message = JSON.parse(line) as DeviceReply | DeviceMade | DeviceEvent;
      if ("made" in message) this.made.set(message.n, message.made);
      else if ("n" in message) {
        this.made.delete(message.n);
        this.waiting.get(message.n)?.(message);
        this.waiting.delete(message.n);
      } else if (message.event === "ready") ready();
      else onEvent(message);
    });
  }

  /**
   * A device process over its file, once it has opened the workspace; rejects if it ends first. It runs
   * `script` (see `prepareDeviceProgram`) when given, else the TypeScript source.
   */
  static async start(
    config: ConvergenceDeviceConfig,
    onEvent: (event: Exclude<DeviceEvent, { event: "ready" }>) => void,
    script?: string,
  ): Promise<DeviceDriver> {
    // One process (the TypeScript through the loader hook), so that SIGKILL ends the device itself.
    const args = script ? [script] : ["--import", "tsx", path.resolve(import.meta.dirname, "convergence-device.ts")];
    const child = spawn(process.execPath, args, {
      env: { ...process.env, VELORN_CONVERGENCE_DEVICE: JSON.stringify(config) },
      stdio: ["pipe", "pipe", "pipe"],
    });
    let ready!: () => void;
    const isReady = new Promise<void>((resolve) => (ready = resolve));
    const driver = new DeviceDriver(child, onEvent, ready);
    await Promise.race([isReady, driver.exited.then(() => Promise.reject(new Error(`the device ended while starting: ${driver.ending()}`)))]);
    return driver;
  }

  get alive(): boolean {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  /** How the process ended, with the end of what it wrote to its standard error. */
  ending(): string {
    const how = this.child.signalCode ?? `exit code ${this.child.exitCode}`;
    return this.stderr.trim() === "" ? how : `${how}; ${this.stderr.trim()}`;
  }

  /** Whether the process died outright by a kill, the only way this test ends a device. */
  get killed(): boolean {
    return this.child.signalCode === "SIGKILL";
  }

  send(command: DeviceCommand): Promise<CommandOutcome> {
    if (!this.alive) return Promise.resolve({ died: true });
    const n = this.next++;
    const outcome = new Promise<CommandOutcome>((resolve) => this.waiting.set(n, resolve));
    this.child.stdin!.write(`${JSON.stringify({ n, ...command })}\n`);
    return outcome;
  }

  async kill(): Promise<void> {
    if (this.alive) this.child.kill("SIGKILL");
    await this.exited;
  }
}
