import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ToastProvider } from "../design/Toast";
import { ChangePassphraseSection } from "./EncryptionSettingsSection";

const type = (testId: string, value: string) => fireEvent.change(screen.getByTestId(testId), { target: { value } });

describe("changing the encryption passphrase", () => {
  it.each([
    { name: "no current passphrase", current: "", next: "a new passphrase!", enabled: false },
    { name: "a new one that is too short", current: "the current one", next: "short", enabled: false },
    { name: "a new one equal to the current one", current: "the same passphrase", next: "the same passphrase", enabled: false },
    { name: "a current and an acceptable new one", current: "the current one", next: "a new passphrase!", enabled: true },
  ])("with $name the button is enabled: $enabled", ({ current, next, enabled }) => {
    render(
      <ToastProvider>
        <ChangePassphraseSection />
      </ToastProvider>,
    );
    type("security-current", current);
    type("security-new", next);
    type("security-new-confirm", next);
    expect((screen.getByTestId("security-change") as HTMLButtonElement).disabled).toBe(!enabled);
    // The account password plays no part here.
    expect([...screen.getByTestId("security-new-rules").querySelectorAll("[data-rule]")].map((rule) => rule.getAttribute("data-rule"))).toEqual([
      "length",
      "match",
    ]);
  });
});
