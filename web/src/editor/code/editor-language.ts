import { html } from "@codemirror/lang-html";
import { javascript } from "@codemirror/lang-javascript";
import { json } from "@codemirror/lang-json";
import { xml } from "@codemirror/lang-xml";
import type { Extension } from "@codemirror/state";

export type EditorLanguageName = "json" | "xml" | "html" | "javascript" | "text";

/** The grammar of a language; HTML reads its embedded scripts and styles as JavaScript and CSS. */
export function editorLanguage(language: EditorLanguageName): Extension {
  switch (language) {
    case "json":
      return json();
    case "xml":
      return xml({ autoCloseTags: true });
    case "html":
      return html({ autoCloseTags: true });
    case "javascript":
      // Its keyword and snippet completions come with the grammar and show only where completion is on.
      return javascript();
    case "text":
      return [];
  }
}
