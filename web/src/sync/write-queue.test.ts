import { describe, expect, it } from "vitest";
import { WriteQueue } from "./write-queue";

/** A write that notes its start and end, and ends only when released (failing when told to). */
function heldWrite(log: string[], name: string, fails = false) {
  let release!: () => void;
  let started!: () => void;
  let ended!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  const start = new Promise<void>((resolve) => (started = resolve));
  const end = new Promise<void>((resolve) => (ended = resolve));
  const write = async () => {
    log.push(`${name} starts`);
    started();
    await released;
    log.push(`${name} ends`);
    ended();
    if (fails) throw new Error(`${name} failed`);
  };
  return { write, release, start, end };
}

describe("writes taken together", () => {
  it("start at once after the writes before them and before the writes after them, a failed one stopping nothing", async () => {
    const log: string[] = [];
    const queue = new WriteQueue();
    const [before, first, second, after] = [heldWrite(log, "before"), heldWrite(log, "first", true), heldWrite(log, "second"), heldWrite(log, "after")];
    queue.queue(before.write);
    queue.together(() => {
      queue.queue(first.write);
      queue.queue(second.write);
    });
    queue.queue(after.write);
    before.release();
    await second.start;
    expect(log).toEqual(["before starts", "before ends", "first starts", "second starts"]);
    second.release();
    await second.end;
    first.release();
    after.release();
    await queue.settled();
    expect(log).toEqual(["before starts", "before ends", "first starts", "second starts", "second ends", "first ends", "after starts", "after ends"]);
  });
});
