import { completionStatus, currentCompletions, startCompletion } from "@codemirror/autocomplete";
import { EditorView } from "@codemirror/view";
import type { Scripts } from "@velorn/shared";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { keepKeystrokesInOrder } from "../../bootstrap/keystroke-order";
import { tabsStore } from "../../workspace/tabs-store";
import { scriptApiReference } from "./script-api-reference";
import { ScriptsPanel, ScriptsTabLabel } from "./ScriptsPanel";
import { scriptSnippets } from "./script-snippets";
import { eventually } from "../../test/wait-bound";

let latest: Scripts;

function renderPanel(initial: Partial<Scripts> = {}, readOnly = false) {
  latest = { preRequest: "", postResponse: "", ...initial };
  function Holder() {
    const [scripts, setScripts] = useState(latest);
    return (
      <>
        <span data-testid="label">
          <ScriptsTabLabel scripts={scripts} />
        </span>
        <ScriptsPanel
          tabId="tab-1"
          scripts={scripts}
          readOnly={readOnly}
          onChange={(next) => {
            latest = next;
            setScripts(next);
          }}
        />
      </>
    );
  }
  render(<Holder />);
}

const editorOf = (phase: "pre" | "post") => EditorView.findFromDOM(screen.getByTestId(`scripts-editor-${phase}`).querySelector(".cm-editor")!)!;
const snippetIds = () => screen.getAllByRole("button").flatMap((button) => (button.dataset.testid?.startsWith("snippet-") ? [button.dataset.testid.slice(8)] : []));

function typeAtEnd(view: EditorView, text: string) {
  act(() => {
    view.dispatch({ changes: { from: view.state.doc.length, insert: text }, selection: { anchor: view.state.doc.length + text.length } });
  });
}

beforeEach(() => tabsStore.setState({ subTabs: {} }));

describe("ScriptsPanel", () => {
  it("offers the snippets of the shown phase and keeps the phase for the tab", () => {
    renderPanel();
    expect(snippetIds()).toEqual(["get-env", "set-env", "set-collection", "send-request"]);
    fireEvent.click(screen.getByTestId("scripts-post"));
    expect(tabsStore.getState().subTabs["tab-1:scripts"]).toBe("post");
    expect(snippetIds()).toEqual(scriptSnippets.map((snippet) => snippet.id));
    expect(screen.getByTestId("scripts-post").getAttribute("aria-selected")).toBe("true");
  });

  it("starts a snippet on its own line after the cursor's text and leaves the cursor on the line after it", () => {
    renderPanel({ preRequest: "const a = 1;" });
    const view = editorOf("pre");
    act(() => view.dispatch({ selection: { anchor: view.state.doc.length } }));
    fireEvent.click(screen.getByTestId("snippet-get-env"));
    expect(latest.preRequest).toBe("const a = 1;\nvn.environment.get('variable_key');\n");
    expect(view.state.selection.main.head).toBe(latest.preRequest.length);
    expect(view.hasFocus || document.activeElement === view.contentDOM).toBe(true);
  });

  it("replaces the selection with the snippet and edits only the shown phase", () => {
    renderPanel({ preRequest: "keep", postResponse: "old();" });
    fireEvent.click(screen.getByTestId("scripts-post"));
    const view = editorOf("post");
    act(() => view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } }));
    fireEvent.click(screen.getByTestId("snippet-log-response"));
    expect(latest).toEqual({ preRequest: "keep", postResponse: "console.log(vn.response.json());\n" });
  });

  it.each([
    ["only white space in the post-response script", { postResponse: "  \n\t" }, [] as string[]],
    ["a pre-request script", { preRequest: "vn.environment.get('a');" }, ["pre"]],
    ["both scripts", { preRequest: "a()", postResponse: "b()" }, ["pre", "post"]],
  ])("marks the tab and the phases that hold code: %s", (_case, scripts, marked) => {
    renderPanel(scripts);
    expect(screen.queryByTestId("scripts-tab-dot") !== null).toBe(marked.length > 0);
    for (const phase of ["pre", "post"] as const) {
      expect(screen.getByTestId(`scripts-${phase}`).querySelector('[aria-label="has a script"]') !== null).toBe(marked.includes(phase));
    }
  });

  describe("with keys typed before a switch of phase that reach the page after it", () => {
    let release: () => void = () => undefined;
    beforeEach(() => void (release = keepKeystrokesInOrder(window)));
    afterEach(() => release());

    it("keeps them in the script they were typed into", () => {
      renderPanel({ preRequest: "a();", postResponse: "b();" });
      const pre = editorOf("pre");
      act(() => {
        pre.dispatch({ selection: { anchor: 4 } });
        pre.focus();
      });
      const early = [..." // tail"].map((key) => new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
      const typed = performance.now();
      while (performance.now() <= typed + 1) void 0;
      const post = screen.getByTestId("scripts-post");
      act(() => {
        fireEvent.mouseDown(post);
        post.focus();
        fireEvent.click(post);
      });
      for (const event of early) act(() => void document.activeElement!.dispatchEvent(event));
      expect(latest).toEqual({ preRequest: "a(); // tail", postResponse: "b();" });
      expect(editorOf("post").state.doc.toString()).toBe("b();");
      fireEvent.click(screen.getByTestId("scripts-pre"));
      expect(editorOf("pre").state.doc.toString()).toBe("a(); // tail");
    });
  });

  it("shows no snippets and no editing when read-only", () => {
    renderPanel({ preRequest: "x" }, true);
    expect(screen.queryByTestId("scripts-snippets")).toBeNull();
    expect(editorOf("pre").state.readOnly).toBe(true);
  });
});

describe("script API completion", () => {
  async function completionsAfter(text: string): Promise<string[] | null> {
    renderPanel();
    const view = editorOf("pre");
    typeAtEnd(view, text);
    act(() => {
      startCompletion(view);
    });
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 80));
    });
    return completionStatus(view.state) === "active" ? currentCompletions(view.state).map((option) => option.label) : null;
  }

  it("offers the members of an object path", async () => {
    const labels = await completionsAfter("const r = vn.response.");
    // The editor lists them in its own order.
    expect(labels?.toSorted()).toEqual(Object.keys(scriptApiReference["vn.response"]!).toSorted());
  });

  it("lets the editor filter the members by the typed word", async () => {
    expect(await completionsAfter("vn.resp")).toEqual(["response"]);
  });

  it("offers vn itself for a bare vn", async () => {
    expect(await completionsAfter("vn")).toEqual(["vn"]);
  });

  it.each([["an unknown object", "vn.cookies."], ["a lone v", "v"], ["a name that only ends in vn", "xvn."]])(
    "offers nothing after %s, even when asked",
    async (_case, text) => {
      expect(await completionsAfter(text)).toBeNull();
    },
  );

  it("tells methods from properties by their detail", async () => {
    renderPanel();
    const view = editorOf("pre");
    typeAtEnd(view, "vn.response.");
    act(() => {
      startCompletion(view);
    });
    await eventually(() => expect(completionStatus(view.state)).toBe("active"));
    const kinds = Object.fromEntries(currentCompletions(view.state).map((option) => [option.label, option.type]));
    expect(kinds).toMatchObject({ code: "property", status: "property", text: "method", json: "method", to: "method" });
  });
});
