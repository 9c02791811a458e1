// The window hands the page its keys and its clicks through separate queues, each waiting for the
// page to take one event before it sends the next. When the page falls behind a fast typist, a click
// made after the last key can reach it before keys typed ahead of it, and those keys then land in
// whatever the click focused, or nowhere. Every event carries the time the user made it, so the edits
// typed before the click are given back to the text field or code editor that had the focus when they
// were typed.
import { registeredTypingTarget, writerAfterRemoval, type TypingTarget } from "../design/typing-targets";

type TextField = HTMLInputElement | HTMLTextAreaElement;

// The kinds of input whose text and caret a script can edit.
const TEXT_INPUTS: ReadonlySet<string> = new Set(["text", "search", "url", "tel", "password"]);

function isTextField(element: Element | null): element is TextField {
  const editable = element instanceof HTMLTextAreaElement || (element instanceof HTMLInputElement && TEXT_INPUTS.has(element.type));
  return editable && !element.readOnly && !element.disabled;
}

/** The field's text after the key, with its caret; undefined for a key that is no plain edit. */
function editFor(field: TextField, event: KeyboardEvent): { text: string; caret: number } | undefined {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return undefined;
  const value = field.value;
  const start = field.selectionStart ?? value.length;
  const end = field.selectionEnd ?? start;
  if (event.key.length === 1 || (event.key === "Enter" && field instanceof HTMLTextAreaElement)) {
    const typed = event.key === "Enter" ? "\n" : event.key;
    return { text: value.slice(0, start) + typed + value.slice(end), caret: start + typed.length };
  }
  if (event.key === "Backspace") {
    const from = start === end ? Math.max(0, start - 1) : start;
    return { text: value.slice(0, from) + value.slice(end), caret: from };
  }
  if (event.key === "Delete") {
    const to = start === end ? Math.min(value.length, end + 1) : end;
    return { text: value.slice(0, start) + value.slice(to), caret: start };
  }
  return undefined;
}

/** Sets the text as typing would, so that the field's owner sees the change. */
function applyEdit(field: TextField, edit: { text: string; caret: number }): void {
  const prototype = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  Object.getOwnPropertyDescriptor(prototype, "value")!.set!.call(field, edit.text);
  field.setSelectionRange(edit.caret, edit.caret);
  field.dispatchEvent(new Event("input", { bubbles: true }));
}

/** What typing edits: a text field, or an editor that made itself known (a code editor, through its view). */
function typedInto(element: Element | null): TypingTarget | null {
  const target: TypingTarget | null = isTextField(element)
    ? {
        element,
        edit: (event) => {
          const edit = editFor(element, event);
          if (edit) applyEdit(element, edit);
          return edit !== undefined;
        },
      }
    : element && registeredTypingTarget(element);
  if (!target) return null;
  return {
    element: target.element,
    edit: (event) => {
      // Out of the document (the click closed its section or tab), only its owner can take the text.
      const writeBack = target.element.isConnected ? undefined : writerAfterRemoval(target.element);
      if (!target.element.isConnected && !writeBack) return false;
      if (!target.edit(event)) return false;
      writeBack?.();
      return true;
    },
  };
}

/** Keeps keys typed before a click in the field they were typed into; answers its removal. */
export function keepKeystrokesInOrder(target: Window): () => void {
  // The last press that may have taken the focus from a text field or code editor, and that field.
  let press: { at: number; field: TypingTarget } | null = null;

  // Taken when the pointer goes down, before any handler of the page can move the focus (a menu or a
  // select may do so then); the mouse press that follows may record a field too, never forget one.
  const onPress = (event: MouseEvent) => {
    const field = typedInto(target.document.activeElement);
    if (field) press = { at: event.timeStamp, field };
    else if (event.type === "pointerdown") press = null;
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (!press) return;
    // A key made after the press: the queues are level again.
    if (event.timeStamp >= press.at) {
      press = null;
      return;
    }
    const { field } = press;
    if (target.document.activeElement === field.element) return;
    if (!field.edit(event)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
  };
  target.addEventListener("pointerdown", onPress, true);
  target.addEventListener("mousedown", onPress, true);
  target.addEventListener("keydown", onKeyDown, true);
  return () => {
    target.removeEventListener("pointerdown", onPress, true);
    target.removeEventListener("mousedown", onPress, true);
    target.removeEventListener("keydown", onKeyDown, true);
  };
}
