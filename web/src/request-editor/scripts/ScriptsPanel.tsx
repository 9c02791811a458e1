import { autocompletion } from "@codemirror/autocomplete";
import type { EditorView } from "@codemirror/view";
import type { Scripts } from "@velorn/shared";
import { useRef } from "react";
import { useStore } from "zustand";
import { CodeEditor } from "../../editor/code/CodeEditor";
import { tabActions, tabsStore } from "../../workspace/tabs-store";
import { scriptApiCompletions } from "./script-completions";
import { appendSnippet, snippetInsertion, snippetsFor, type ScriptSnippet } from "./script-snippets";
import "./scripts.css";

type Phase = "pre" | "post";

const PHASES: ReadonlyArray<{ phase: Phase; label: string; field: keyof Scripts; editorLabel: string }> = [
  { phase: "pre", label: "Pre-request", field: "preRequest", editorLabel: "Pre-request script" },
  { phase: "post", label: "Post-response", field: "postResponse", editorLabel: "Post-response script" },
];

const hasScript = (text: string) => text.trim() !== "";

// Made once: a new extension value on every render would reconfigure the editor each time.
const apiCompletion = autocompletion({ override: [scriptApiCompletions] });

export interface ScriptsPanelProps {
  tabId: string;
  scripts: Scripts;
  onChange: (scripts: Scripts) => void;
  readOnly?: boolean;
}

export function ScriptsPanel({ tabId, scripts, onChange, readOnly = false }: ScriptsPanelProps) {
  const stored = useStore(tabsStore, (state) => state.subTabs[`${tabId}:scripts`]);
  const phase: Phase = stored === "post" ? "post" : "pre";
  const shown = PHASES.find((entry) => entry.phase === phase)!;
  const editors = useRef<Partial<Record<Phase, EditorView>>>({});
  const latest = useRef({ scripts, onChange });
  latest.current = { scripts, onChange };

  const setText = (field: keyof Scripts, text: string) => latest.current.onChange({ ...latest.current.scripts, [field]: text });

  const insert = (snippet: ScriptSnippet) => {
    const view = editors.current[phase];
    if (!view) {
      setText(shown.field, appendSnippet(latest.current.scripts[shown.field], snippet.code));
      return;
    }
    const { from, to } = view.state.selection.main;
    const text = snippetInsertion(view.state.doc.sliceString(0, from), snippet.code);
    view.dispatch({ changes: { from, to, insert: text }, selection: { anchor: from + text.length }, scrollIntoView: true });
    view.focus();
  };

  return (
    <div className="vn-scripts" data-testid="scripts-pane">
      <div className="vn-scripts__layout">
        <div className="vn-scripts__main">
          <div role="tablist" aria-label="Script type" className="vn-scripts__phases">
            {PHASES.map((entry) => (
              <button
                key={entry.phase}
                type="button"
                role="tab"
                aria-selected={entry.phase === phase}
                className="vn-scripts__phase"
                data-testid={`scripts-${entry.phase}`}
                onClick={() => tabActions.setSubTab(`${tabId}:scripts`, entry.phase)}
              >
                {entry.label}
                {hasScript(scripts[entry.field]) && <span className="vn-scripts__dot" aria-label="has a script" />}
              </button>
            ))}
          </div>
          <div className="vn-scripts__editor">
            {/* One editor per phase, so undo history and cursor stay with their script. Both stay made:
                keys typed just before a switch may still reach the one left, and must edit its script. */}
            {PHASES.map((entry) => (
              <div key={entry.phase} className="vn-scripts__phase-editor" hidden={entry.phase !== phase}>
                <CodeEditor
                  value={scripts[entry.field]}
                  onChange={(text) => setText(entry.field, text)}
                  language="javascript"
                  readOnly={readOnly}
                  testId={`scripts-editor-${entry.phase}`}
                  ariaLabel={entry.editorLabel}
                  extensions={apiCompletion}
                  onReady={(view) => {
                    editors.current[entry.phase] = view;
                  }}
                />
              </div>
            ))}
          </div>
        </div>
        {!readOnly && (
          <aside className="vn-scripts__snippets" data-testid="scripts-snippets" aria-label="Snippets">
            <h3 className="vn-scripts__snippets-title">Snippets</h3>
            {snippetsFor(phase).map((snippet) => (
              <button key={snippet.id} type="button" className="vn-scripts__snippet" data-testid={`snippet-${snippet.id}`} onClick={() => insert(snippet)}>
                {snippet.label}
              </button>
            ))}
          </aside>
        )}
      </div>
    </div>
  );
}

/** The Scripts tab's label, with a dot while either script holds code. */
export function ScriptsTabLabel({ scripts }: { scripts: Scripts }) {
  return (
    <>
      Scripts
      {(hasScript(scripts.preRequest) || hasScript(scripts.postResponse)) && (
        <span className="vn-scripts__dot" data-testid="scripts-tab-dot" aria-label="has scripts" />
      )}
    </>
  );
}
