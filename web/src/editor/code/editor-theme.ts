import { HighlightStyle } from "@codemirror/language";
import { EditorView } from "@codemirror/view";
import { tags } from "@lezer/highlight";

const syntax = (name: string) => `var(--vn-color-syntax-${name})`;

export const editorHighlightStyle = HighlightStyle.define([
  { tag: [tags.propertyName, tags.tagName, tags.definition(tags.propertyName)], color: syntax("key") },
  { tag: [tags.string, tags.special(tags.string)], color: syntax("string") },
  { tag: tags.number, color: syntax("number") },
  { tag: [tags.bool, tags.null, tags.atom, tags.attributeName], color: syntax("literal") },
  { tag: [tags.keyword, tags.operatorKeyword, tags.controlKeyword], color: syntax("keyword") },
  { tag: [tags.comment, tags.lineComment, tags.blockComment], color: syntax("comment"), fontStyle: "italic" },
  {
    tag: [tags.punctuation, tags.bracket, tags.brace, tags.squareBracket, tags.angleBracket, tags.separator],
    color: syntax("punctuation"),
  },
]);

const control = {
  border: "1px solid var(--vn-color-border-default)",
  borderRadius: "var(--vn-radius-sm)",
  background: "var(--vn-color-bg-input)",
  color: "var(--vn-color-text-primary)",
  fontSize: "var(--vn-font-size-sm)",
};

export const editorTheme = EditorView.theme({
  "&": {
    height: "100%",
    backgroundColor: "var(--vn-color-bg-input)",
    color: "var(--vn-color-text-primary)",
    fontSize: "var(--vn-font-size-md)",
  },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "var(--vn-font-family-mono)", lineHeight: "var(--vn-line-height-code)" },
  ".cm-content": { caretColor: "var(--vn-color-accent-default)" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "var(--vn-color-accent-default)" },
  ".cm-gutters": { backgroundColor: "var(--vn-color-bg-input)", color: "var(--vn-color-text-muted)", border: "none" },
  ".cm-activeLine, .cm-activeLineGutter": { backgroundColor: "var(--vn-color-bg-hover)" },
  "&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, ::selection": {
    backgroundColor: "var(--vn-color-accent-subtle)",
  },
  ".cm-placeholder": { color: "var(--vn-color-text-muted)" },
  ".cm-panels": { backgroundColor: "var(--vn-color-bg-raised)", color: "var(--vn-color-text-primary)" },
  ".cm-searchMatch": { backgroundColor: "var(--vn-color-accent-subtle)" },
  ".cm-searchMatch.cm-searchMatch-selected": { outline: "1px solid var(--vn-color-accent-default)" },
  ".cm-panels.cm-panels-top": { borderBottom: "1px solid var(--vn-color-border-subtle)" },
  // The Find bar as one wrapping row of the app's small controls, its close button at the end.
  ".cm-panel.cm-search": {
    display: "flex",
    flexWrap: "wrap",
    alignItems: "center",
    gap: "6px",
    padding: "6px 40px 6px 8px",
    fontFamily: "var(--vn-font-family-ui)",
    fontSize: "var(--vn-font-size-sm)",
  },
  ".cm-panel.cm-search br": { display: "none" },
  ".cm-panel.cm-search .cm-textfield": { ...control, height: "24px", margin: "0", padding: "0 8px", fontFamily: "var(--vn-font-family-mono)" },
  ".cm-panel.cm-search .cm-button": {
    ...control,
    height: "24px",
    margin: "0",
    padding: "0 8px",
    backgroundImage: "none",
    color: "var(--vn-color-text-secondary)",
    cursor: "pointer",
  },
  ".cm-panel.cm-search .cm-button:hover": { backgroundColor: "var(--vn-color-bg-hover)", color: "var(--vn-color-text-primary)" },
  ".cm-panel.cm-search label": { display: "inline-flex", alignItems: "center", gap: "4px", margin: "0", color: "var(--vn-color-text-secondary)", fontSize: "var(--vn-font-size-sm)" },
  ".cm-panel.cm-search [name=close]": {
    top: "6px",
    right: "8px",
    width: "24px",
    height: "24px",
    padding: "0",
    border: "none",
    borderRadius: "var(--vn-radius-md)",
    background: "transparent",
    color: "var(--vn-color-text-secondary)",
    fontSize: "var(--vn-font-size-xl)",
    lineHeight: "24px",
    cursor: "pointer",
  },
  ".cm-panel.cm-search [name=close]:hover": { backgroundColor: "var(--vn-color-bg-hover)", color: "var(--vn-color-text-primary)" },
  ".cm-tooltip": {
    backgroundColor: "var(--vn-color-bg-raised)",
    border: "1px solid var(--vn-color-border-subtle)",
    borderRadius: "var(--vn-radius-sm)",
    boxShadow: "var(--vn-shadow-popover)",
  },
  ".cm-tooltip.vn-var-tooltip": { background: "none", border: "none", boxShadow: "none" },
  ".cm-tooltip.cm-tooltip-autocomplete > ul": {
    fontFamily: "var(--vn-font-family-mono)",
    fontSize: "var(--vn-font-size-sm)",
    maxHeight: "240px",
  },
  ".cm-tooltip.cm-tooltip-autocomplete > ul > li": { padding: "2px 8px" },
  ".cm-tooltip.cm-tooltip-autocomplete > ul > li[aria-selected]": {
    backgroundColor: "var(--vn-color-bg-selected)",
    color: "var(--vn-color-text-primary)",
  },
  ".cm-completionDetail": { color: "var(--vn-color-text-muted)", fontStyle: "normal", marginLeft: "8px" },
  ".cm-completionMatchedText": { color: "var(--vn-color-accent-text)", textDecoration: "none" },
  ".cm-completionIcon": { color: "var(--vn-color-text-muted)", opacity: "1" },
  ".cm-var-valid": { color: "var(--vn-color-syntax-variableValid)" },
  ".cm-var-invalid": { color: "var(--vn-color-syntax-variableInvalid)" },
});
