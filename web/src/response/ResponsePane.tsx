import { decodeResponseBody } from "@velorn/shared";
import { useStore } from "zustand";
import { responseStateStore } from "../requests/response-state";

/** The response side of a request tab: what the tab's last send answered. */
export function ResponsePane({ itemId }: { itemId: string }) {
  const state = useStore(responseStateStore, (states) => states[itemId]);
  if (!state) return <section aria-label="Response" data-testid="response-empty">Response</section>;
  if (state.status === "loading") return <section aria-label="Response" data-testid="response-loading">Sending request…</section>;
  const { result, scripts } = state;
  if (!result.ok) {
    return (
      <section aria-label="Response" data-testid="response-error" data-kind={result.error.kind}>
        {result.error.message}
      </section>
    );
  }
  const body = decodeResponseBody(result.response.bodyBase64, result.response.headers);
  const passed = scripts.tests.filter((test) => test.passed).length;
  return (
    <section aria-label="Response">
      <div data-testid="response-status">{result.response.status}</div>
      {scripts.tests.length > 0 && <div data-testid="response-tab-tests">{`Test Results (${passed}/${scripts.tests.length})`}</div>}
      <pre data-testid="response-body">{body.kind === "text" ? body.text : ""}</pre>
    </section>
  );
}
