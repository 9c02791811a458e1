// Marks, hover cards and name completion for `{{name}}` references inside the code editor.
import { autocompletion, type Completion, type CompletionContext, type CompletionResult } from "@codemirror/autocomplete";
import { EditorState, StateEffect, type Extension } from "@codemirror/state";
import { Decoration, EditorView, MatchDecorator, ViewPlugin, hoverTooltip, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { lookupVariable, type VariableLookup } from "@velorn/shared";
import { variableHoverCardElement, type HoverCardActions } from "../variable-hover-element";
import { variableSuggestions } from "../variable-info";

/** "{{", at least one character that is neither a brace nor a line break, "}}". */
export const VARIABLE_REF_PATTERN = /\{\{([^{}\r\n]+)\}\}/g;

/** Rebuilds every mark: the lookup changed, so references may have become valid or invalid. */
export const refreshVariableMarks = StateEffect.define<null>();

export interface VariableExtensionOptions extends HoverCardActions {
  autocomplete?: boolean;
}

const REFERENCE_TAIL = /^[^{}\s]*\}\}/;

function marks(getLookup: () => VariableLookup): Extension {
  const decorator = new MatchDecorator({
    regexp: VARIABLE_REF_PATTERN,
    decoration: (match) => {
      const name = match[1]!.trim();
      const valid = name !== "" && lookupVariable(name, getLookup()) !== undefined;
      return Decoration.mark({ class: valid ? "cm-var-valid" : "cm-var-invalid", attributes: { "data-var-name": name } });
    },
  });
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = decorator.createDeco(view);
      }
      update(update: ViewUpdate) {
        const refresh = update.transactions.some((tr) => tr.effects.some((effect) => effect.is(refreshVariableMarks)));
        // Only the changed ranges are looked at again, unless validity may have changed everywhere.
        this.decorations = refresh ? decorator.createDeco(update.view) : decorator.updateDeco(update, this.decorations);
      }
    },
    { decorations: (plugin) => plugin.decorations },
  );
}

function hoverCards(getLookup: () => VariableLookup, actions: HoverCardActions): Extension {
  return hoverTooltip((view, pos) => {
    const line = view.state.doc.lineAt(pos);
    for (const match of line.text.matchAll(VARIABLE_REF_PATTERN)) {
      const name = match[1]!.trim();
      const from = line.from + match.index;
      const to = from + match[0].length;
      if (name === "" || pos < from || pos > to) continue;
      return {
        pos: from,
        end: to,
        above: false,
        create: () => {
          const dom = variableHoverCardElement(name, getLookup(), actions);
          return { dom, mount: () => dom.parentElement?.classList.add("vn-var-tooltip") };
        },
      };
    }
    return null;
  });
}

function applyReference(name: string) {
  return (view: EditorView, _completion: Completion, from: number, to: number) => {
    const line = view.state.doc.lineAt(to);
    const tail = REFERENCE_TAIL.exec(view.state.sliceDoc(to, line.to))?.[0].length ?? 0;
    const insert = `${name}}}`;
    view.dispatch({ changes: { from, to: to + tail, insert }, selection: { anchor: from + insert.length } });
  };
}

function completions(getLookup: () => VariableLookup): Extension {
  const source = (context: CompletionContext): CompletionResult | null => {
    const typed = context.matchBefore(/\{\{[^{}\r\n]*/);
    if (!typed) return null;
    const query = typed.text.slice(2);
    return {
      from: typed.from + 2,
      filter: false,
      options: variableSuggestions(getLookup(), query).map((entry) => ({
        label: entry.name,
        detail: entry.scopeLabel,
        type: "variable",
        apply: applyReference(entry.name),
      })),
    };
  };
  // Offered as language data, so that a grammar's own completions (the script keywords) still show.
  return [autocompletion(), EditorState.languageData.of(() => [{ autocomplete: source }])];
}

export function variableExtensions(getLookup: () => VariableLookup, options: VariableExtensionOptions = {}): Extension {
  const { autocomplete = true, onEdit, onAdd } = options;
  return [marks(getLookup), hoverCards(getLookup, { onEdit, onAdd }), autocomplete ? completions(getLookup) : []];
}
