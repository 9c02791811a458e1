import { EditorView } from "@codemirror/view";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { createVariableLookup, type KeyValueRow } from "@velorn/shared";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { KeyValueTable } from "../design/KeyValueTable";
import { TooltipProvider } from "../design/Tooltip";
import { CodeEditor } from "../editor/code/CodeEditor";
import { VariableContextProvider } from "../editor/variable-context";
import { VariableInput } from "../editor/VariableInput";
import { keepKeystrokesInOrder } from "./keystroke-order";

let release: () => void = () => undefined;
beforeEach(() => void (release = keepKeystrokesInOrder(window)));
afterEach(() => release());

function Fields() {
  const [url, setUrl] = useState("https://api.test/");
  const [notes, setNotes] = useState("");
  return (
    <>
      <input aria-label="url" value={url} onChange={(event) => setUrl(event.target.value)} />
      <textarea aria-label="notes" value={notes} onChange={(event) => setNotes(event.target.value)} />
      <button type="button">Body</button>
    </>
  );
}

/** Events stamped with the time they are made, as the window stamps each key when it is typed. */
const keys = (text: string) => [...text].map((key) => new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
// The window's clock moves on between the last key and the click.
const nextTick = () => {
  const typed = performance.now();
  while (performance.now() <= typed + 1) void 0;
};

/** Presses on `element` (a press moves the focus to it), then hands over keys made before it. */
function clickThenDeliver(element: HTMLElement, early: KeyboardEvent[]) {
  nextTick();
  act(() => {
    fireEvent.mouseDown(element);
    element.focus();
  });
  for (const event of early) act(() => void document.activeElement!.dispatchEvent(event));
}

describe("keys typed before a click that the page takes first", () => {
  it("go to the field they were typed into, in order, with the edits a typist makes", async () => {
    render(<Fields />);
    const url = screen.getByLabelText<HTMLInputElement>("url");
    url.focus();
    url.setSelectionRange(url.value.length, url.value.length);
    const early = keys("ordx");
    early.push(new KeyboardEvent("keydown", { key: "Backspace", bubbles: true, cancelable: true }), ...keys("ers"));
    clickThenDeliver(screen.getByRole("button"), early);
    expect(url.value).toBe("https://api.test/orders");
    expect(document.activeElement).toBe(screen.getByRole("button"));
    expect(early.every((event) => event.defaultPrevented)).toBe(true);
  });

  it("go back to the field when the press's own handler took the focus before the mouse press", async () => {
    render(<Fields />);
    const url = screen.getByLabelText<HTMLInputElement>("url");
    const button = screen.getByRole("button");
    url.focus();
    const early = keys("v2");
    nextTick();
    act(() => {
      fireEvent.pointerDown(button);
      button.focus();
      fireEvent.mouseDown(button);
    });
    for (const event of early) act(() => void button.dispatchEvent(event));
    expect(url.value).toBe("https://api.test/v2");
  });

  it("leave keys made after the click, shortcuts and other keys where the focus is", async () => {
    render(<Fields />);
    const notes = screen.getByLabelText<HTMLTextAreaElement>("notes");
    notes.focus();
    const early = [new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true, cancelable: true }), new KeyboardEvent("keydown", { key: "ArrowLeft", bubbles: true, cancelable: true })];
    clickThenDeliver(screen.getByRole("button"), early);
    const late = keys("x");
    act(() => void document.activeElement!.dispatchEvent(late[0]!));
    expect(notes.value).toBe("");
    expect([...early, ...late].some((event) => event.defaultPrevented)).toBe(false);
  });

  it("drop nothing into a field the click removed, and leave a click within the field alone", async () => {
    const { unmount } = render(<Fields />);
    const url = screen.getByLabelText<HTMLInputElement>("url");
    url.focus();
    const early = keys("a");
    clickThenDeliver(url, early);
    expect(early[0]!.defaultPrevented).toBe(false);
    const later = keys("b");
    nextTick();
    act(() => void fireEvent.mouseDown(screen.getByRole("button")));
    unmount();
    act(() => void document.body.dispatchEvent(later[0]!));
    expect(later[0]!.defaultPrevented).toBe(false);
  });

  // The click reaches the page first and closes the section or the tab: the field is gone, its document stays.
  it.each([
    ["a table's key cell edited when the click closes its section", "params-key-0", "pa", "ge", { key: "page" }],
    ["a URL field with variables edited when the click closes its tab", "url", "{{base}}/ord", "ers", { url: "{{base}}/orders" }],
  ])("reach what %s", async (_case, testId, start, typed, edited) => {
    function Sections() {
      const [open, setOpen] = useState(true);
      const [rows, setRows] = useState<KeyValueRow[]>([{ id: "r1", key: "pa", value: "2", description: "", enabled: true }]);
      const [url, setUrl] = useState("{{base}}/ord");
      return (
        <TooltipProvider>
          <VariableContextProvider value={{ lookup: createVariableLookup({}) }}>
          {open && <KeyValueTable rows={rows} onChange={setRows} testIdPrefix="params" />}
          {open && <VariableInput data-testid="url" value={url} onChange={(event) => setUrl(event.target.value)} />}
          <button type="button" onMouseDown={() => setOpen(false)}>
            Headers
          </button>
          <output data-testid="document">{JSON.stringify({ key: rows[0]?.key, url })}</output>
          </VariableContextProvider>
        </TooltipProvider>
      );
    }
    render(<Sections />);
    const field = screen.getByTestId<HTMLInputElement>(testId);
    expect(field.value).toBe(start);
    field.focus();
    field.setSelectionRange(start.length, start.length);
    const early = keys(typed);
    clickThenDeliver(screen.getByRole("button", { name: "Headers" }), early);
    expect(field.isConnected).toBe(false);
    expect(JSON.parse(screen.getByTestId("document").textContent!)).toMatchObject(edited);
    expect(early.every((event) => event.defaultPrevented)).toBe(true);
  });

  it("reach what a code editor edited when the click closes its section", async () => {
    let body = "";
    function Sections() {
      const [open, setOpen] = useState(true);
      return (
        <>
          {open && <CodeEditor value="" onChange={(text) => (body = text)} testId="body" />}
          <button type="button" onMouseDown={() => setOpen(false)}>
            Headers
          </button>
        </>
      );
    }
    render(<Sections />);
    const view = EditorView.findFromDOM(screen.getByTestId("body").querySelector(".cm-editor")!)!;
    act(() => {
      view.dispatch({ changes: { from: 0, insert: '{"id":' }, selection: { anchor: 6 } });
      view.focus();
    });
    const early = keys(" 7}");
    clickThenDeliver(screen.getByRole("button", { name: "Headers" }), early);
    expect(view.contentDOM.isConnected).toBe(false);
    expect(body).toBe('{"id": 7}');
  });

  it("go to the code editor they were typed into, even one the click hid, with its own edits", async () => {
    let script = "";
    render(
      <>
        <div hidden={false} data-testid="holder">
          <CodeEditor value="" onChange={(text) => (script = text)} testId="code" />
        </div>
        <button type="button">Post-response</button>
      </>,
    );
    const view = EditorView.findFromDOM(screen.getByTestId("code").querySelector(".cm-editor")!)!;
    act(() => {
      view.dispatch({ changes: { from: 0, insert: "a = 1;" }, selection: { anchor: 6 } });
      view.focus();
    });
    const early = keys("\n// tx");
    early.splice(0, 1, new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true }));
    early.push(new KeyboardEvent("keydown", { key: "Backspace", bubbles: true, cancelable: true }), ...keys("ail"));
    const button = screen.getByRole("button");
    clickThenDeliver(button, [early[0]!]);
    act(() => void (screen.getByTestId("holder").hidden = true));
    for (const event of early.slice(1)) act(() => void document.activeElement!.dispatchEvent(event));
    expect(script).toBe("a = 1;\n// tail");
    expect(document.activeElement).toBe(button);
  });
});
