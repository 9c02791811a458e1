import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { OtpInput } from "./OtpInput";

function Harness({ initial = "" }: { initial?: string }) {
  const [value, setValue] = useState(initial);
  const [completed, setCompleted] = useState<string[]>([]);
  return (
    <>
      <OtpInput value={value} onChange={setValue} onComplete={(code) => setCompleted([...completed, code])} testId="code" />
      <output data-testid="value">{value}</output>
      <output data-testid="completed">{completed.join(",")}</output>
    </>
  );
}

const box = (index: number) => screen.getByTestId(`code-digit-${index}`) as HTMLInputElement;
const value = () => screen.getByTestId("value").textContent;
const completed = () => screen.getByTestId("completed").textContent;

describe("OtpInput", () => {
  it("offers six named boxes, the first one focused and autofillable", () => {
    render(<Harness />);
    expect(screen.getByRole("group", { name: "Verification code" })).toBeTruthy();
    expect([0, 1, 2, 3, 4, 5].map((index) => [box(index).getAttribute("aria-label"), box(index).autocomplete])).toEqual([
      ["Digit 1", "one-time-code"],
      ["Digit 2", "off"],
      ["Digit 3", "off"],
      ["Digit 4", "off"],
      ["Digit 5", "off"],
      ["Digit 6", "off"],
    ]);
    expect(document.activeElement).toBe(box(0));
  });

  it.each([
    ["six digits written with a dash and a blank", "123-45 6", "123456", 5, "123456"],
    ["a shorter code", "12 3", "123", 3, ""],
    ["text with more than six digits", "code: 98765432", "987654", 5, "987654"],
  ])("pasting %s", (_case, pasted, expected, focused, done) => {
    render(<Harness />);
    fireEvent.paste(box(2), { clipboardData: { getData: () => pasted } });
    expect(value()).toBe(expected);
    expect(document.activeElement).toBe(box(focused));
    expect(completed()).toBe(done);
  });

  it("takes a whole code that arrives in the first box at once, as autofill delivers it", () => {
    render(<Harness />);
    fireEvent.change(box(0), { target: { value: "482913" } });
    expect(value()).toBe("482913");
    expect(completed()).toBe("482913");
    expect([0, 1, 2, 3, 4, 5].map((index) => box(index).value).join("")).toBe("482913");
    expect(document.activeElement).toBe(box(5));
  });

  it("appends a digit typed into a box past the end, and ignores what is no digit", () => {
    render(<Harness initial="12" />);
    fireEvent.change(box(3), { target: { value: "7" } });
    expect(value()).toBe("127");
    expect(document.activeElement).toBe(box(4));
    fireEvent.change(box(3), { target: { value: "x" } });
    expect(value()).toBe("127");
  });

  it.each([
    ["in a box holding a digit cuts the code before it", "123456", 1, "1", 1],
    ["in an empty box removes the digit before it and moves back", "123", 3, "12", 2],
  ])("Backspace %s", (_case, initial, index, expected, focused) => {
    render(<Harness initial={initial} />);
    act(() => box(index).focus());
    fireEvent.keyDown(box(index), { key: "Backspace" });
    expect(value()).toBe(expected);
    expect(document.activeElement).toBe(box(focused));
  });

  it("moves between boxes with the arrow keys", () => {
    render(<Harness initial="12" />);
    act(() => box(2).focus());
    fireEvent.keyDown(box(2), { key: "ArrowLeft" });
    expect(document.activeElement).toBe(box(1));
    fireEvent.keyDown(box(1), { key: "ArrowRight" });
    expect(document.activeElement).toBe(box(2));
  });
});
