import type { HttpResponse } from "@velorn/shared";
import { useMemo, useState } from "react";
import { useStore } from "zustand";
import { Button } from "../design/Button";
import { EmptyState } from "../design/EmptyState";
import { Spinner } from "../design/Spinner";
import { Tabs } from "../design/Tabs";
import { responseStateStore, type ResponseState } from "../requests/response-state";
import { useCancelSend } from "../requests/use-cancel-send";
import { ResponseBodyView } from "./ResponseBodyView";
import { ResponseCookiesView } from "./ResponseCookiesView";
import { ResponseErrorView } from "./ResponseErrorView";
import { ResponseHeadersView } from "./ResponseHeadersView";
import { ResponseMeta } from "./ResponseMeta";
import { responseCookies } from "./response-cookies";
import { hasTestResults, testsTabLabel } from "./test-results";
import { TestResultsView } from "./TestResultsView";
import "./response.css";

type Section = "body" | "cookies" | "headers" | "tests";
type DoneState = Extract<ResponseState, { status: "done" }>;

function Loading({ tabId }: { tabId: string }) {
  const cancel = useCancelSend(tabId);
  return (
    <div className="vn-response__loading" data-testid="response-loading">
      <Spinner size={20} label="Sending request" />
      <span>Sending request…</span>
      <Button size="sm" variant="secondary" data-testid="response-cancel" onClick={cancel}>
        Cancel
      </Button>
    </div>
  );
}

/**
 * `waiting`: a send is in flight, and of the last response only its body's editor stays, empty, for
 * the next answer; nothing of the last response is left in the page to pass for that answer.
 */
function ResponseView({ tabId, state, response, waiting }: { tabId: string; state: DoneState; response: HttpResponse; waiting: boolean }) {
  const [chosen, setChosen] = useState<Section>("body");
  const cookies = useMemo(() => responseCookies(response.headers), [response]);
  const withTests = hasTestResults(state.scripts);
  const section = chosen === "tests" && !withTests ? "body" : chosen;
  return (
    <>
      {!waiting && (
        <header className="vn-response__header">
          <Tabs<Section>
            ariaLabel="Response sections"
            value={section}
            onChange={setChosen}
            items={[
              { value: "body", label: "Body", testId: "response-tab-body" },
              { value: "cookies", label: "Cookies", count: cookies.length, testId: "response-tab-cookies" },
              { value: "headers", label: "Headers", count: response.headers.length, testId: "response-tab-headers" },
              ...(withTests ? [{ value: "tests" as const, label: testsTabLabel(state.scripts.tests), testId: "response-tab-tests" }] : []),
            ]}
          />
          <ResponseMeta tabId={tabId} response={response} fromHistory={state.fromHistory === true} />
        </header>
      )}
      {section === "body" && <ResponseBodyView response={response} kept={state.bodyKept} waiting={waiting} />}
      {!waiting && section === "cookies" && <ResponseCookiesView cookies={cookies} />}
      {!waiting && section === "headers" && <ResponseHeadersView headers={response.headers} />}
      {!waiting && section === "tests" && <TestResultsView scripts={state.scripts} />}
    </>
  );
}

type ShownState = DoneState & { result: { ok: true } };

const shownResponse = (state: ResponseState | undefined): ShownState | null =>
  state?.status === "done" && state.result.ok ? (state as ShownState) : null;

/**
 * The response the pane shows, which stays while the next send is in flight: its view is kept
 * mounted, so that the new answer reaches the same body editor instead of one built again for it.
 */
function useKeptResponse(state: ResponseState | undefined): ShownState | null {
  const [kept, setKept] = useState<ShownState | null>(null);
  const next = state?.status === "loading" ? kept : shownResponse(state);
  if (next !== kept) setKept(next);
  return next;
}

/** The response side of a request tab: what the tab's last send answered. */
export function ResponsePane({ itemId }: { itemId: string }) {
  const state = useStore(responseStateStore, (states) => states[itemId]);
  const kept = useKeptResponse(state);
  const waiting = state?.status === "loading";
  return (
    <section className="vn-response" aria-label="Response">
      {!state ? (
        <EmptyState title="Response" description="Enter the URL and click Send to get a response" testId="response-empty" />
      ) : state.status === "loading" ? (
        <Loading tabId={itemId} />
      ) : (
        !state.result.ok && <ResponseErrorView state={state} error={state.result.error} />
      )}
      {kept && (
        <div className="vn-response__view" hidden={waiting}>
          <ResponseView tabId={itemId} state={kept} response={kept.result.response} waiting={waiting} />
        </div>
      )}
    </section>
  );
}
