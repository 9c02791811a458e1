import { openSearchPanel } from "@codemirror/search";
import type { EditorView } from "@codemirror/view";

/** Focuses the editor and opens its search panel. */
export function openEditorSearch(view: EditorView): void {
  view.focus();
  openSearchPanel(view);
}
