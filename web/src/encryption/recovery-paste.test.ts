import { describe, expect, it } from "vitest";
import { pasteRecoveryWords } from "./recovery-paste";

const words = (count: number, tag = "w") => Array.from({ length: count }, (_, index) => `${tag}${index + 1}`);
const empty = () => Array.from({ length: 24 }, () => "");

describe("pasting into the Recovery Key boxes", () => {
  it.each([
    { pasted: words(24).join(" "), box: 6, first: 0, filled: 24, focus: 23 },
    { pasted: words(3).join("\n"), box: 6, first: 6, filled: 3, focus: 8 },
    { pasted: words(20).join("  "), box: 9, first: 9, filled: 15, focus: 23 },
  ])("$filled words from box $first when pasting into box $box", ({ pasted, box, first, filled, focus }) => {
    const before = empty().map((_, index) => `old${index}`);
    const outcome = pasteRecoveryWords(before, box, pasted)!;
    const expected = [...before];
    splitInto(expected, first, pasted.split(/\s+/).slice(0, filled));
    expect(outcome).toEqual({ boxes: expected, focus });
  });

  it("leaves a single word to the ordinary paste", () => {
    expect(pasteRecoveryWords(empty(), 4, "  Abandon ")).toBeNull();
  });

  it("stores the words as the boxes keep them: lower case", () => {
    expect(pasteRecoveryWords(empty(), 0, "Abandon ABILITY")!.boxes.slice(0, 2)).toEqual(["abandon", "ability"]);
  });
});

function splitInto(target: string[], start: number, values: string[]): void {
  values.forEach((value, offset) => (target[start + offset] = value.toLowerCase()));
}
