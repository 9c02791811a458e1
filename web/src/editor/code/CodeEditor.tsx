import { defaultKeymap, history, historyKeymap, indentLess, indentMore } from "@codemirror/commands";
import { bracketMatching, foldGutter, syntaxHighlighting } from "@codemirror/language";
import { highlightSelectionMatches, search, searchKeymap } from "@codemirror/search";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightActiveLineGutter,
  keymap,
  lineNumbers,
  placeholder as placeholderText,
} from "@codemirror/view";
import type { VariableLookup } from "@velorn/shared";
import { useEffect, useRef } from "react";
import { keepTypingAfterRemoval, registerTypingTargets } from "../../design/typing-targets";
import { useVariableContext } from "../variable-context";
import { codeEditorTypingTarget } from "./code-editor-typing";
import { editorLanguage, type EditorLanguageName } from "./editor-language";
import { editorHighlightStyle, editorTheme } from "./editor-theme";
import { refreshVariableMarks, variableExtensions } from "./variable-extensions";
import "./CodeEditor.css";

// Keys typed into a code editor before a click are given back to it, as to a text field.
registerTypingTargets(codeEditorTypingTarget);

export interface CodeEditorProps {
  value: string;
  onChange?: (text: string) => void;
  language?: EditorLanguageName;
  readOnly?: boolean;
  placeholder?: string;
  testId?: string;
  ariaLabel?: string;
  onReady?: (view: EditorView) => void;
  extensions?: Extension;
  /** Switches every variable feature off when absent. */
  variables?: VariableLookup;
  /** Off for documents of megabytes on one line, where finding the partner of a bracket reads the whole line. */
  matchBrackets?: boolean;
}

/** The Find bar's words in the app's sentence case. */
const SEARCH_PHRASES = {
  next: "Next",
  previous: "Previous",
  all: "All",
  "match case": "Match case",
  regexp: "Regexp",
  "by word": "By word",
  replace: "Replace",
  "replace all": "Replace all",
  close: "Close",
};

// A read-only text is not editable, so not focusable by itself: it still takes the focus, so that the
// hand can select in it with the keyboard and its Find (Mod+F) answers. It keeps no undo history: there
// is nothing to undo, and each text it was given before would stay in memory there.
const readOnlyState = (readOnly: boolean): Extension => [
  EditorState.readOnly.of(readOnly),
  EditorView.editable.of(!readOnly),
  readOnly ? EditorView.contentAttributes.of({ tabindex: "0" }) : history(),
];

export function CodeEditor({
  value,
  onChange,
  language = "text",
  readOnly = false,
  placeholder,
  testId,
  ariaLabel = "Code editor",
  onReady,
  extensions,
  variables,
  matchBrackets = true,
}: CodeEditorProps) {
  const context = useVariableContext();
  const host = useRef<HTMLDivElement | null>(null);
  const view = useRef<EditorView | null>(null);
  const compartments = useRef({ language: new Compartment(), readOnly: new Compartment(), brackets: new Compartment(), extra: new Compartment() });
  // The editor outlives renders: its callbacks read the latest props through these.
  const latest = useRef({ onChange, variables, onEdit: context?.onEdit, onAdd: context?.onAdd });
  latest.current = { onChange, variables, onEdit: context?.onEdit, onAdd: context?.onAdd };

  const hasVariables = variables !== undefined;
  const hasEdit = context?.onEdit !== undefined;
  const hasAdd = context?.onAdd !== undefined;
  const extraExtensions = (): Extension => [
    extensions ?? [],
    hasVariables
      ? variableExtensions(() => latest.current.variables!, {
          onEdit: hasEdit ? (scope) => latest.current.onEdit?.(scope) : undefined,
          onAdd: hasAdd ? (name) => latest.current.onAdd?.(name) : undefined,
        })
      : [],
  ];

  useEffect(() => {
    const { language: languageSlot, readOnly: readOnlySlot, brackets, extra } = compartments.current;
    const editor = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: value,
        extensions: [
          lineNumbers(),
          highlightActiveLineGutter(),
          foldGutter(),
          drawSelection(),
          brackets.of(matchBrackets ? bracketMatching() : []),
          highlightActiveLine(),
          highlightSelectionMatches(),
          search({ top: true }),
          EditorState.phrases.of(SEARCH_PHRASES),
          keymap.of([...defaultKeymap, ...historyKeymap, ...searchKeymap, { key: "Tab", run: indentMore, shift: indentLess }]),
          syntaxHighlighting(editorHighlightStyle),
          editorTheme,
          placeholder ? placeholderText(placeholder) : [],
          languageSlot.of(editorLanguage(language)),
          extra.of(extraExtensions()),
          readOnlySlot.of(readOnlyState(readOnly)),
          EditorView.contentAttributes.of({ "aria-label": ariaLabel }),
          EditorView.updateListener.of((update) => {
            if (update.docChanged) latest.current.onChange?.(update.state.doc.toString());
          }),
        ],
      }),
    });
    // Keys typed before a click that closed this editor's section still edit its text: the view,
    // once destroyed, keeps taking them, and its text goes to the owner here. A read-only view takes
    // no typing, and kept for that it would hold its whole document (a 50 MB response) after it closed.
    if (!readOnly) keepTypingAfterRemoval(editor.contentDOM, () => latest.current.onChange?.(editor.state.doc.toString()));
    view.current = editor;
    onReady?.(editor);
    return () => {
      editor.destroy();
      view.current = null;
    };
    // Made once per mount; later changes reach it through the compartments below.
  }, []);

  // The value the editor was made with or last given; reading a document of megabytes back out only
  // to compare it with the text it was just made from would hold the page for nothing.
  const givenValue = useRef(value);
  useEffect(() => {
    const editor = view.current;
    if (value === givenValue.current) return;
    givenValue.current = value;
    if (editor && editor.state.doc.toString() !== value) {
      const replaced = { changes: { from: 0, to: editor.state.doc.length, insert: value } };
      // A read-only text given another is read from its start, as in an editor made for it.
      editor.dispatch(readOnly ? { ...replaced, selection: { anchor: 0 }, effects: EditorView.scrollIntoView(0) } : replaced);
    }
  }, [value]);

  const reconfigure = (slot: Compartment, extension: Extension) => view.current?.dispatch({ effects: slot.reconfigure(extension) });
  const mounted = useRef(false);
  useEffect(() => {
    if (mounted.current) reconfigure(compartments.current.language, editorLanguage(language));
  }, [language]);
  useEffect(() => {
    if (mounted.current) reconfigure(compartments.current.readOnly, readOnlyState(readOnly));
  }, [readOnly]);
  useEffect(() => {
    if (mounted.current) reconfigure(compartments.current.brackets, matchBrackets ? bracketMatching() : []);
  }, [matchBrackets]);
  useEffect(() => {
    if (mounted.current) reconfigure(compartments.current.extra, extraExtensions());
  }, [extensions, hasVariables, hasEdit, hasAdd]);
  useEffect(() => {
    if (mounted.current && variables) view.current?.dispatch({ effects: refreshVariableMarks.of(null) });
  }, [variables]);
  useEffect(() => {
    mounted.current = true;
  }, []);

  return <div ref={host} className="vn-code-editor" data-testid={testId} />;
}
