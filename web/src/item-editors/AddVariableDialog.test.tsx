import type { VariableScope } from "@velorn/shared";
import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { AddVariableDialog, isAddableVariableName } from "./AddVariableDialog";

const TARGETS = [
  { scope: "environment" as const, label: "Environment · Dev" },
  { scope: "collection" as const, label: "Collection · Shop" },
  { scope: "global" as const, label: "Globals" },
];

function mount(name: string) {
  const onAdd = vi.fn<(scope: VariableScope, name: string, value: string) => void>();
  const onClose = vi.fn();
  render(<AddVariableDialog name={name} targets={TARGETS} onAdd={onAdd} onClose={onClose} />);
  return { onAdd, onClose };
}

const field = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;
const addButton = () => screen.getByTestId("add-variable-submit") as HTMLButtonElement;

describe("isAddableVariableName", () => {
  it.each([
    ["token", true],
    ["  spaced  ", true],
    ["$guid", true],
    ["", false],
    ["   ", false],
    ["a{b", false],
    ["a}", false],
    ["{{x}}", false],
    ["two\nlines", false],
    ["carriage\rreturn", false],
  ])("%j → %s", (name, addable) => {
    expect(isAddableVariableName(name)).toBe(addable);
  });
});

describe("AddVariableDialog", () => {
  it("starts on the first target with the given name and the value focused, and adds the trimmed name", () => {
    const { onAdd, onClose } = mount("  baseUrl ");
    expect(screen.getByRole("dialog").textContent).toContain("Add variable");
    expect(screen.getByTestId("add-variable-target").textContent).toContain("Environment · Dev");
    expect(field("add-variable-name").value).toBe("  baseUrl ");
    expect(document.activeElement).toBe(field("add-variable-value"));

    fireEvent.change(field("add-variable-value"), { target: { value: " https://x.test " } });
    fireEvent.click(addButton());
    expect(onAdd).toHaveBeenCalledWith("environment", "baseUrl", " https://x.test ");
    expect(onClose).toHaveBeenCalled();
  });

  it("adds on Enter, and not while the name is unusable", () => {
    const { onAdd } = mount("a{b");
    expect(addButton().disabled).toBe(true);
    fireEvent.submit(field("add-variable-value").form!);
    expect(onAdd).not.toHaveBeenCalled();

    fireEvent.change(field("add-variable-name"), { target: { value: "ab" } });
    expect(addButton().disabled).toBe(false);
    fireEvent.submit(field("add-variable-value").form!);
    expect(onAdd).toHaveBeenCalledWith("environment", "ab", "");
  });

  it("closes on Cancel without adding", () => {
    const { onAdd, onClose } = mount("x");
    fireEvent.click(screen.getByTestId("add-variable-cancel"));
    expect(onClose).toHaveBeenCalled();
    expect(onAdd).not.toHaveBeenCalled();
  });
});

describe("the bounds of a variable", () => {
  it("stop typing at the longest name and value a stored scope holds", () => {
    mount("token");
    expect([field("add-variable-name").maxLength, field("add-variable-value").maxLength]).toEqual([1024, 100_000]);
  });
});
