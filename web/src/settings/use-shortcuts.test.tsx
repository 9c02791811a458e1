import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { useShortcuts, type ShortcutHandlers } from "./use-shortcuts";

function Registration({ handlers }: { handlers: ShortcutHandlers }) {
  useShortcuts(handlers);
  return <input data-testid="editor" />;
}

function press(target: Element, init: KeyboardEventInit): KeyboardEvent {
  const event = new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init });
  target.dispatchEvent(event);
  return event;
}

describe("useShortcuts", () => {
  it("runs an offered action before the focused control sees the key", () => {
    const save = vi.fn();
    const editorKeys = vi.fn();
    const view = render(<Registration handlers={{ save }} />);
    const editor = view.getByTestId("editor");
    editor.addEventListener("keydown", (event) => editorKeys(event.defaultPrevented));

    const event = press(editor, { key: "s", code: "KeyS", ctrlKey: true, shiftKey: true });
    expect(save).toHaveBeenCalledOnce();
    expect(event.defaultPrevented).toBe(true);
    expect(editorKeys).toHaveBeenCalledWith(true);
  });

  it("leaves a shortcut alone when this registration does not offer it, and tries no later rule", () => {
    const nextTab = vi.fn();
    const view = render(<Registration handlers={{ nextTab }} />);
    const event = press(view.getByTestId("editor"), { key: "Enter", ctrlKey: true });
    expect(event.defaultPrevented).toBe(false);
    expect(nextTab).not.toHaveBeenCalled();
  });

  it("passes over a key event that carries no key", () => {
    const save = vi.fn();
    const view = render(<Registration handlers={{ save }} />);
    // A listener's exception does not reach dispatchEvent's caller; the window hears of it.
    const failures: unknown[] = [];
    const onError = (error: ErrorEvent) => {
      failures.push(error.error);
      error.preventDefault();
    };
    window.addEventListener("error", onError);
    const event = new Event("keydown", { bubbles: true, cancelable: true });
    view.getByTestId("editor").dispatchEvent(event);
    window.removeEventListener("error", onError);

    expect(failures).toEqual([]);
    expect(event.defaultPrevented).toBe(false);
    expect(save).not.toHaveBeenCalled();
  });

  it.each([
    { action: "closeTab" as const, key: "w", runs: 1 },
    { action: "nextTab" as const, key: "Tab", runs: 3 },
    { action: "save" as const, key: "s", runs: 3 },
  ])("runs $action $runs time(s) while its key is held through two repeats", ({ action, key, runs }) => {
    const handler = vi.fn();
    const view = render(<Registration handlers={{ [action]: handler }} />);
    const editor = view.getByTestId("editor");

    const presses = [false, true, true].map((repeat) => press(editor, { key, ctrlKey: true, repeat }));
    expect(handler).toHaveBeenCalledTimes(runs);
    // Repeats that do not run are still kept from the focused control.
    expect(presses.map((event) => event.defaultPrevented)).toEqual([true, true, true]);
  });

  it("uses the newest handlers and stops listening once unmounted", () => {
    const first = vi.fn();
    const second = vi.fn();
    const view = render(<Registration handlers={{ send: first }} />);
    view.rerender(<Registration handlers={{ send: second }} />);
    press(document.body, { key: "Enter", ctrlKey: true });
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledOnce();

    view.unmount();
    const event = press(document.body, { key: "Enter", ctrlKey: true });
    expect(event.defaultPrevented).toBe(false);
    expect(second).toHaveBeenCalledOnce();
  });
});
