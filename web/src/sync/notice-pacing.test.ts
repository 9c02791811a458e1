import { describe, expect, it } from "vitest";
import { ItemMap } from "./item-map";
import { HEAVY_NOTICE_MS, NoticePacing, REST_FACTOR, type PacingClock } from "./notice-pacing";
import { SnapshotPublisher } from "./snapshot-publisher";

/** A clock that moves only when told: the listeners' work and the work between changes advance it. */
class StepClock implements PacingClock {
  time = 0;
  private timers: { at: number; run: () => void }[] = [];
  now = () => this.time;
  after(ms: number, run: () => void): void {
    this.timers.push({ at: this.time + ms, run });
  }
  /** Moves time on by `ms`, running each timer that falls due, and the microtasks each leaves. */
  async advance(ms: number): Promise<void> {
    const until = this.time + ms;
    for (;;) {
      this.timers.sort((a, b) => a.at - b.at);
      const next = this.timers[0];
      if (!next || next.at > until) break;
      this.timers.shift();
      this.time = Math.max(this.time, next.at);
      next.run();
      await turns();
    }
    this.time = Math.max(this.time, until);
  }
}

const turns = async () => {
  for (let turn = 0; turn < 10; turn++) await Promise.resolve();
};

/**
 * Work that comes in steps, each one change followed by `stepMs` of other work, told to a listener
 * that holds the thread `listenerMs` each time it hears: answers how often it heard, and its share of
 * the whole time.
 */
async function paced(steps: number, stepMs: number, listenerMs: number) {
  const clock = new StepClock();
  const publisher = new SnapshotPublisher(new ItemMap(), new NoticePacing(clock));
  let heard = 0;
  publisher.subscribe(() => {
    heard += 1;
    clock.time += listenerMs;
  });
  for (let step = 0; step < steps; step++) {
    publisher.emit({ lastSeq: step + 1 });
    await turns();
    await clock.advance(stepMs);
  }
  await clock.advance(listenerMs * REST_FACTOR + 1);
  return { heard, share: (heard * listenerMs) / clock.time, last: publisher.read().lastSeq };
}

describe("pacing the notices of a workspace's changes", () => {
  it.each([
    { case: "light listeners hear of every step at once", listenerMs: 2, heardAll: true },
    { case: "listeners at the bound still hear of every step", listenerMs: HEAVY_NOTICE_MS, heardAll: true },
    { case: "heavy listeners hear of some steps, and of the last", listenerMs: 40, heardAll: false },
    { case: "very heavy listeners too", listenerMs: 400, heardAll: false },
  ])("$case", async ({ listenerMs, heardAll }) => {
    const steps = 200;
    const { heard, share, last } = await paced(steps, 10, listenerMs);
    expect(last).toBe(steps);
    if (heardAll) expect(heard).toBe(steps);
    else {
      expect(heard).toBeLessThan(steps);
      // At most a quarter of the time, give or take the one notice that ends a rest.
      expect(share).toBeLessThanOrEqual(1 / (1 + REST_FACTOR) + listenerMs / (steps * 10));
    }
  });

  it("tells the listeners of the state as it is once the rest is over, and the snapshot read meanwhile is the newest", async () => {
    const clock = new StepClock();
    const publisher = new SnapshotPublisher(new ItemMap(), new NoticePacing(clock));
    const told: number[] = [];
    publisher.subscribe(() => {
      told.push(publisher.read().lastSeq);
      clock.time += 50;
    });
    publisher.emit({ lastSeq: 1 });
    await turns();
    expect(told).toEqual([1]);
    publisher.emit({ lastSeq: 2 });
    publisher.emit({ lastSeq: 3 });
    await turns();
    expect(told).toEqual([1]);
    expect(publisher.read().lastSeq).toBe(3);
    await clock.advance(50 * REST_FACTOR);
    expect(told).toEqual([1, 3]);
  });

  it("tells no one after closing, even when the rest ends later", async () => {
    const clock = new StepClock();
    const publisher = new SnapshotPublisher(new ItemMap(), new NoticePacing(clock));
    let heard = 0;
    publisher.subscribe(() => {
      heard += 1;
      clock.time += 50;
    });
    publisher.emit({ lastSeq: 1 });
    await turns();
    publisher.emit({ lastSeq: 2 });
    publisher.close();
    await clock.advance(1_000);
    expect(heard).toBe(1);
  });
});
