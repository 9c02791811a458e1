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

function ResponseView({ tabId, state, response }: { tabId: string; state: DoneState; response: HttpResponse }) {
  const [chosen, setChosen] = useState<Section>("body");
  const cookies = useMemo(() => responseCookies(response.headers), [response]);
  const withTests = hasTestResults(state.scripts);
  const section = chosen === "tests" && !withTests ? "body" : chosen;
  return (
    <>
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
      {section === "body" && <ResponseBodyView response={response} kept={state.bodyKept} />}
      {section === "cookies" && <ResponseCookiesView cookies={cookies} />}
      {section === "headers" && <ResponseHeadersView headers={response.headers} />}
      {section === "tests" && <TestResultsView scripts={state.scripts} />}
    </>
  );
}

/** The response side of a request tab: what the tab's last send answered. */
export function ResponsePane({ itemId }: { itemId: string }) {
  const state = useStore(responseStateStore, (states) => states[itemId]);
  return (
    <section className="vn-response" aria-label="Response">
      {!state ? (
        <EmptyState title="Response" description="Enter the URL and click Send to get a response" testId="response-empty" />
      ) : state.status === "loading" ? (
        <Loading tabId={itemId} />
      ) : state.result.ok ? (
        <ResponseView tabId={itemId} state={state} response={state.result.response} />
      ) : (
        <ResponseErrorView state={state} error={state.result.error} />
      )}
    </section>
  );
}
