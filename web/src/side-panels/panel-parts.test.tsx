import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PanelRow } from "./panel-parts";

afterEach(cleanup);

describe("PanelRow", () => {
  // A held modifier makes Enter a shortcut of the window (Ctrl+Enter sends the active tab), which the row leaves alone.
  it.each([
    ["Enter", true, {}],
    ["Ctrl+Enter", false, { ctrlKey: true }],
    ["Meta+Enter", false, { metaKey: true }],
    ["Shift+Enter", false, { shiftKey: true }],
    ["Alt+Enter", false, { altKey: true }],
  ])("%s opens the row: %s", (_name, opens, modifiers) => {
    const onActivate = vi.fn();
    render(
      <PanelRow testId="row" onActivate={onActivate}>
        GET /users
      </PanelRow>,
    );
    const passedOn = fireEvent.keyDown(screen.getByTestId("row"), { key: "Enter", ...modifiers });
    expect(onActivate).toHaveBeenCalledTimes(opens ? 1 : 0);
    expect(passedOn).toBe(!opens);
  });
});
