import { deleteCharBackward, deleteCharForward, insertNewlineAndIndent } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import type { TypingTarget } from "../../design/typing-targets";

/** Makes the key's edit in the code editor as its own keymap would; false for a key that is no plain edit. */
function editCode(view: EditorView, event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return false;
  if (event.key.length === 1) {
    view.dispatch(view.state.replaceSelection(event.key), { userEvent: "input.type", scrollIntoView: true });
    return true;
  }
  const command = { Enter: insertNewlineAndIndent, Backspace: deleteCharBackward, Delete: deleteCharForward }[event.key];
  return command ? (command(view), true) : false;
}

/** The code editor whose text `element` is, when it takes typing. */
export function codeEditorTypingTarget(element: Element): TypingTarget | null {
  if (!(element instanceof HTMLElement) || !element.classList.contains("cm-content")) return null;
  const view = EditorView.findFromDOM(element);
  return view && !view.state.readOnly ? { element: view.contentDOM, edit: (event) => editCode(view, event) } : null;
}
