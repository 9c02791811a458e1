import { startCompletion, currentCompletions, completionStatus } from "@codemirror/autocomplete";
import { undoDepth } from "@codemirror/commands";
import { syntaxTree } from "@codemirror/language";
import type { EditorView } from "@codemirror/view";
import { render } from "@testing-library/react";
import { createVariableLookup } from "@velorn/shared";
import { describe, expect, it, vi } from "vitest";
import { writerAfterRemoval } from "../../design/typing-targets";
import { variableHoverCardElement } from "../variable-hover-element";
import { CodeEditor, type CodeEditorProps } from "./CodeEditor";
import { eventually } from "../../test/wait-bound";

// jsdom measures no text; the editor's drawing layers only need the calls to exist.
Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

const withBase = createVariableLookup({ environment: [{ key: "baseUrl", value: "https://api.test" }] });
const withNothing = createVariableLookup();

function mount(props: Partial<CodeEditorProps> = {}) {
  let view: EditorView | undefined;
  const onReady = vi.fn((ready: EditorView) => (view = ready));
  const element = (next: Partial<CodeEditorProps>) => <CodeEditor value="" testId="editor" onReady={onReady} {...props} {...next} />;
  const result = render(element({}));
  return { view: () => view!, onReady, rerender: (next: Partial<CodeEditorProps>) => result.rerender(element(next)) };
}

const marks = () => [...document.querySelectorAll<HTMLElement>("[data-var-name]")].map((mark) => [mark.dataset.varName, mark.className]);

describe("CodeEditor", () => {
  it("marks references valid or invalid and re-colours them when the lookup changes", () => {
    const editor = mount({ value: '{"url": "{{baseUrl}}", "x": "{{ other }}"}', language: "json", variables: withBase });
    expect(marks()).toEqual([
      ["baseUrl", "cm-var-valid"],
      ["other", "cm-var-invalid"],
    ]);
    editor.rerender({ value: '{"url": "{{baseUrl}}", "x": "{{ other }}"}', language: "json", variables: withNothing });
    expect(marks()).toEqual([
      ["baseUrl", "cm-var-invalid"],
      ["other", "cm-var-invalid"],
    ]);
  });

  it("shows no marks and offers no completion without variables", () => {
    const editor = mount({ value: "{{baseUrl}} {{", language: "text" });
    expect(marks()).toEqual([]);
    const view = editor.view();
    view.dispatch({ selection: { anchor: view.state.doc.length } });
    expect(startCompletion(view)).toBe(false);
    expect(completionStatus(view.state)).toBeNull();
  });

  it("completes a reference after two braces, replacing the rest of the old one", async () => {
    const editor = mount({ value: "GET {{bzz}}/x", variables: withBase });
    const view = editor.view();
    view.dispatch({ changes: { from: 7, insert: "a" }, selection: { anchor: 8 } });
    startCompletion(view);
    await eventually(() => expect(completionStatus(view.state)).toBe("active"));
    const options = currentCompletions(view.state);
    expect(options[0]).toMatchObject({ label: "baseUrl", detail: "Environment", type: "variable" });
    const apply = options[0]!.apply as (view: EditorView, completion: unknown, from: number, to: number) => void;
    apply(view, options[0], 6, 8);
    expect(view.state.doc.toString()).toBe("GET {{baseUrl}}/x");
    expect(view.state.selection.main.head).toBe("GET {{baseUrl}}".length);
  });

  it("reconfigures language and read-only state in the same editor, and reports every change", () => {
    const onChange = vi.fn();
    const editor = mount({ value: '{"a": 1}', language: "json", onChange });
    const view = editor.view();
    expect(syntaxTree(view.state).topNode.name).toBe("JsonText");
    editor.rerender({ value: '{"a": 1}', language: "javascript", readOnly: true, onChange });
    expect(editor.onReady).toHaveBeenCalledTimes(1);
    expect(editor.view()).toBe(view);
    expect(syntaxTree(view.state).topNode.name).toBe("Script");
    expect(view.state.readOnly).toBe(true);
    expect(view.contentDOM.getAttribute("contenteditable")).toBe("false");
    editor.rerender({ value: "replaced", language: "javascript", readOnly: true, onChange });
    expect(view.state.doc.toString()).toBe("replaced");
    expect(onChange).toHaveBeenLastCalledWith("replaced");
  });

  it("matches brackets unless told not to, and switches in the same editor", () => {
    const matched = () => document.querySelectorAll(".cm-matchingBracket").length;
    const editor = mount({ value: '{"a":[1]}', readOnly: true, matchBrackets: false });
    expect(matched()).toBe(0);
    editor.rerender({ value: '{"a":[1]}', readOnly: true, matchBrackets: true });
    expect(matched()).toBe(2);
    editor.rerender({ value: '{"a":[1]}', readOnly: true, matchBrackets: false });
    expect(matched()).toBe(0);
  });

  it.each([
    { readOnly: false, undoable: 1, head: "second text".length },
    { readOnly: true, undoable: 0, head: 0 },
  ])("keeps the texts it is given for undo only when editable (read-only $readOnly)", ({ readOnly, undoable, head }) => {
    const editor = mount({ value: "first text", readOnly });
    const view = editor.view();
    view.dispatch({ selection: { anchor: view.state.doc.length } });
    editor.rerender({ value: "second text", readOnly });
    expect(view.state.doc.toString()).toBe("second text");
    expect(undoDepth(view.state)).toBe(undoable);
    expect(view.state.selection.main.head).toBe(head);
  });

  it.each([
    { readOnly: false, kept: true },
    { readOnly: true, kept: false },
  ])("keeps a way to write its text after removal only when editable (read-only $readOnly)", ({ readOnly, kept }) => {
    const onChange = vi.fn();
    const editor = mount({ value: "body", readOnly, onChange });
    const content = editor.view().contentDOM;
    editor.view().destroy();

    expect(writerAfterRemoval(content) !== undefined).toBe(kept);
    writerAfterRemoval(content)?.();
    expect(onChange.mock.calls).toEqual(kept ? [["body"]] : []);
  });

  it("names its content and fills its container", () => {
    mount({ value: "x" });
    expect(document.querySelector(".cm-content")!.getAttribute("aria-label")).toBe("Code editor");
    expect(document.querySelector("[data-testid=editor] .cm-editor")).not.toBeNull();
  });
});

describe("variableHoverCardElement", () => {
  it("writes names and values as text, never as markup", () => {
    const hostile = '<img src=x onerror="boom()">';
    const lookup = createVariableLookup({ collection: [{ key: hostile, value: "<script>boom()</script>" }] });
    const card = variableHoverCardElement(hostile, lookup, { onEdit: vi.fn() });
    expect(card.querySelector("img, script")).toBeNull();
    expect(card.querySelector(".vn-var-card__name")!.textContent).toBe(hostile);
    expect(card.querySelector("[data-testid=var-hover-value]")!.textContent).toBe("<script>boom()</script>");
    expect(card.querySelector("[data-testid=var-hover-edit]")!.textContent).toBe("Edit in Collection");
  });

  it("masks a secret until revealed and offers Add only with a handler", () => {
    const lookup = createVariableLookup({ environment: [{ key: "token", value: "s3cret", secret: true }] });
    const card = variableHoverCardElement("token", lookup);
    const value = () => card.querySelector("[data-testid=var-hover-value]")!.textContent;
    expect(value()).toBe("••••••");
    (card.querySelector("[data-testid=var-hover-reveal]") as HTMLButtonElement).click();
    expect(value()).toBe("s3cret");
    expect(card.querySelector("[data-testid=var-hover-reveal]")!.getAttribute("aria-label")).toBe("Hide value");
    const onAdd = vi.fn();
    const missing = variableHoverCardElement("nope", lookup, { onAdd });
    (missing.querySelector("[data-testid=var-hover-add]") as HTMLButtonElement).click();
    expect(onAdd).toHaveBeenCalledWith("nope");
    expect(variableHoverCardElement("nope", lookup).querySelector("[data-testid=var-hover-add]")).toBeNull();
  });
});
