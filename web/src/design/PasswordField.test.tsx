import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { PasswordField } from "./PasswordField";

describe("PasswordField", () => {
  it("keeps its eye button out of the Tab order, and shows the text on a click of it", () => {
    render(<PasswordField label="Passphrase" />);
    const field = screen.getByLabelText<HTMLInputElement>("Passphrase");
    const eye = screen.getByRole("button", { name: "Show password" });
    expect(eye.tabIndex).toBe(-1);
    fireEvent.click(eye);
    expect(field.type).toBe("text");
    expect(screen.getByRole("button", { name: "Hide password" }).tabIndex).toBe(-1);
  });
});
