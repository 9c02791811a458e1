// Each tab's last send, in memory: loading while current, then its result.
import type { HttpSendResult, ScriptPhase, TestResult } from "@velorn/shared";
import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";
import type { ScriptReference } from "./send-pipeline";

/** How much of a response's body is at hand, when that is less than the whole. */
export interface KeptBody {
  keptBytes: number;
  totalBytes: number;
}

export type ResponseState =
  | { status: "loading"; requestId: string; startedAt: number }
  | {
      status: "done";
      receivedAt: number;
      result: HttpSendResult;
      /** The time-out that was sent; only after a request was sent. */
      timeoutMs?: number;
      scripts: {
        tests: Array<TestResult & { script: ScriptReference }>;
        error?: { phase: ScriptPhase; message: string; scriptName: string };
      };
      fromHistory?: boolean;
      /** Set when the body shown is only the start of the response (a history entry keeps a preview). */
      bodyKept?: KeptBody;
    };

/** Keyed by tab id: a request item's id or a draft tab's id; no entry means nothing was sent. */
export const responseStateStore = createStore<Record<string, ResponseState>>(() => ({}));

// Responses hold what the last user's requests answered; the next user on the page must not see them.
registerSignOutReset("responses", () => responseStateStore.setState({}, true));

export const responseStateOf = (tabId: string): ResponseState | undefined => responseStateStore.getState()[tabId];

export function setResponseState(tabId: string, state: ResponseState | null): void {
  responseStateStore.setState((states) => {
    const next = { ...states };
    if (state === null) delete next[tabId];
    else next[tabId] = state;
    return next;
  }, true);
}

/** A closed tab's responses leave memory, and a send still in flight for it is no longer current. */
export function dropResponseStates(tabIds: Iterable<string>): void {
  const states = responseStateStore.getState();
  const gone = [...tabIds].filter((id) => states[id] !== undefined);
  if (gone.length === 0) return;
  const next = { ...states };
  for (const id of gone) delete next[id];
  responseStateStore.setState(next, true);
}

/** A send is current while its tab is loading with its wire request id. */
export function isCurrentSend(tabId: string, requestId: string): boolean {
  const state = responseStateOf(tabId);
  return state?.status === "loading" && state.requestId === requestId;
}

/** A draft tab saved as an item keeps its last response under the item's id. */
export function moveResponseState(fromTabId: string, toTabId: string): void {
  const state = responseStateOf(fromTabId);
  setResponseState(fromTabId, null);
  if (state) setResponseState(toTabId, state);
}
