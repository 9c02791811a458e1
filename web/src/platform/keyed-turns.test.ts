import { describe, expect, it } from "vitest";
import { keyedTurns } from "./keyed-turns";

/** A step that records its start and end, and finishes only when told. */
function heldStep(log: string[], name: string) {
  let finish!: (fail: boolean) => void;
  const done = new Promise<boolean>((resolve) => (finish = resolve));
  const step = async () => {
    log.push(`${name} starts`);
    const fail = await done;
    log.push(`${name} ends`);
    if (fail) throw new Error(`${name} failed`);
    return name;
  };
  return { step, finish };
}

describe("keyedTurns", () => {
  it("runs one key's steps one after another, in the order given, past a failure", async () => {
    const inTurn = keyedTurns<string>();
    const log: string[] = [];
    const first = heldStep(log, "first");
    const second = heldStep(log, "second");
    const firstResult = inTurn("a", first.step);
    const secondResult = inTurn("a", second.step);
    await Promise.resolve();
    expect(log).toEqual(["first starts"]);
    first.finish(true);
    await expect(firstResult).rejects.toThrow("first failed");
    second.finish(false);
    await expect(secondResult).resolves.toBe("second");
    expect(log).toEqual(["first starts", "first ends", "second starts", "second ends"]);
  });

  it("lets another key's step run meanwhile, and starts a finished key afresh", async () => {
    const inTurn = keyedTurns<string>();
    const log: string[] = [];
    const held = heldStep(log, "held");
    const heldResult = inTurn("a", held.step);
    await expect(inTurn("b", async () => "other")).resolves.toBe("other");
    held.finish(false);
    await heldResult;
    await expect(inTurn("a", async () => "again")).resolves.toBe("again");
  });
});
