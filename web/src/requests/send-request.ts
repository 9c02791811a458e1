// A tab's Send: the tab's request through the pipeline, with the workspace's variables, scripts,
// tokens, console and history around it; and its cancellation.
import {
  ensureScheme,
  newEntityId,
  type HttpRequestSpec,
  type HttpSendResult,
  type RequestPayload,
  type ScriptRunner,
  type ScriptSendAnswer,
  type ScriptSendRequest,
  thrownMessage,
} from "@velorn/shared";
import { authStore } from "../account/auth-store";
import { refreshOAuth2TokenIfExpired } from "../oauth2/oauth2-flow";
import type { PlatformBridge } from "../platform/platform-bridge";
import { getScriptRunner } from "../scripting/script-runner";
import { settingsStore } from "../settings/settings-store";
import { isDraftId, tabsStore } from "../workspace/tabs-store";
import { addConsoleEntries, type NewConsoleEntry } from "./console-store";
import { requestConsoleEntry } from "./console-entries";
import { recordHistory } from "./history-record";
import { buildSpecForItem, itemContext, variableRowsForItem, type ItemContext, type WorkspaceStore } from "./item-context";
import { isCurrentSend, responseStateOf, setResponseState } from "./response-state";
import { scriptResponseOf } from "./script-views";
import { runSendPipeline, type ScriptChain, type ScriptReference, type SendPipelineResult } from "./send-pipeline";
import { applyScriptVariableOps } from "./variable-ops";

/** `http.send` whose rejected call is a failed result like any other. */
export async function sendThroughBridge(bridge: PlatformBridge, spec: HttpRequestSpec): Promise<HttpSendResult> {
  try {
    return await bridge.http.send(spec);
  } catch (error) {
    return { ok: false, error: { kind: "other", message: thrownMessage(error) } };
  }
}

/** The scripts of the collection, the folders from the outermost and the request itself. */
export function buildScriptChain(context: ItemContext, request: RequestPayload): ScriptChain {
  const chain: ScriptChain = { pre: [], post: [] };
  const contribute = (id: string, payload: { name: string; scripts: RequestPayload["scripts"] }) => {
    chain.pre.push({ itemId: id, name: payload.name, code: payload.scripts.preRequest });
    chain.post.push({ itemId: id, name: payload.name, code: payload.scripts.postResponse });
  };
  for (const { item, payload } of [...context.ancestors].reverse()) {
    if (payload) contribute(item.id, payload as { name: string; scripts: RequestPayload["scripts"] });
  }
  contribute(context.itemId, request);
  return chain;
}

const hasScript = (chain: ScriptChain) => [...chain.pre, ...chain.post].some((step) => step.code.trim() !== "");

/** Stands in when a chain has nothing to run, so that the sandbox is never loaded for it. */
const noScriptsRunner: ScriptRunner = {
  run: () => Promise.reject(new Error("No scripts to run")),
};

const sentRows = (rows: ScriptSendRequest["headers"]) => rows.filter((row) => row.disabled !== true).map((row) => ({ name: row.key, value: row.value }));

/**
 * The host side of `vn.sendRequest`: sent as written, without variables or encoding. Its console
 * entry goes to `record`, which holds it with the rest of the send's entries.
 */
export async function sandboxSendRequest(
  bridge: PlatformBridge,
  request: ScriptSendRequest,
  record: (entry: NewConsoleEntry) => void,
): Promise<ScriptSendAnswer> {
  const { requests } = settingsStore.getState();
  const body: HttpRequestSpec["body"] =
    request.body?.mode === "raw"
      ? { kind: "text", text: request.body.raw }
      : request.body?.mode === "urlencoded"
        ? { kind: "urlencoded", fields: sentRows(request.body.urlencoded) }
        : { kind: "none" };
  const spec: HttpRequestSpec = {
    requestId: newEntityId(),
    method: request.method as HttpRequestSpec["method"],
    url: ensureScheme(request.url.trim()),
    headers: sentRows(request.headers),
    body,
    timeoutMs: requests.timeoutMs,
    followRedirects: true,
    maxRedirects: 10,
    verifySsl: requests.verifySsl,
  };
  const result = await sendThroughBridge(bridge, spec);
  record(requestConsoleEntry(spec, result, "vn.sendRequest"));
  return result.ok ? { ok: true, response: scriptResponseOf(result.response) } : { ok: false, error: result.error.message };
}

/** The request a tab would send: a draft tab's draft, or a request item's open draft or saved payload. */
function tabRequest(store: WorkspaceStore, tabId: string): RequestPayload | undefined {
  const draft = tabsStore.getState().drafts[tabId];
  if (isDraftId(tabId)) return draft as RequestPayload | undefined;
  const item = store.get(tabId);
  if (item?.type !== "request" || item.deleted) return undefined;
  return (draft as RequestPayload | undefined) ?? (item.payload as RequestPayload | null) ?? undefined;
}

const phaseLabel = (script: ScriptReference) => `${script.phase === "pre" ? "Pre-request" : "Post-response"} · ${script.name}`;

function consoleEntriesOf(result: SendPipelineResult): NewConsoleEntry[] {
  const now = Date.now();
  const lines = (phase: "pre" | "post") =>
    result.console
      .filter((line) => line.script.phase === phase)
      .map((line): NewConsoleEntry => ({ kind: "log", ts: line.ts, level: line.level, text: line.args.join(" "), source: phaseLabel(line.script) }));
  const entries = lines("pre");
  const { outcome } = result;
  if (outcome.kind === "pre-error") entries.push({ kind: "error", ts: now, text: outcome.message, source: phaseLabel(outcome.script) });
  if (outcome.kind === "sent") {
    if (outcome.firstAttempt) entries.push(requestConsoleEntry(outcome.firstAttempt.spec, outcome.firstAttempt.result));
    entries.push(requestConsoleEntry(outcome.spec, outcome.result));
  }
  entries.push(...lines("post"));
  if (result.postError) entries.push({ kind: "error", ts: now, text: result.postError.message, source: phaseLabel(result.postError.script) });
  return entries;
}

/** Never throws: every failure ends as the tab's result. */
export async function sendRequest(bridge: PlatformBridge, store: WorkspaceStore, tabId: string, appVersion: string): Promise<void> {
  const request = tabRequest(store, tabId);
  if (!request || responseStateOf(tabId)?.status === "loading") return;
  const requestId = newEntityId();
  const itemId = isDraftId(tabId) ? "" : tabId;
  setResponseState(tabId, { status: "loading", requestId, startedAt: Date.now() });
  const current = () => isCurrentSend(tabId, requestId);
  const context = itemContext(store, itemId);
  // Requests the scripts sent are logged with the rest of the send, first, and only if it stays current.
  const scriptRequests: NewConsoleEntry[] = [];
  let result: SendPipelineResult;
  try {
    const { status, user } = authStore.getState();
    if (status === "signedIn" && user) await refreshOAuth2TokenIfExpired(context, request.auth, user.id);
    if (!current()) return;
    const scripts = buildScriptChain(context, request);
    result = await runSendPipeline({
      request,
      itemId,
      scripts,
      variables: variableRowsForItem(store, itemId),
      runner: hasScript(scripts) ? getScriptRunner() : noScriptsRunner,
      buildSpec: (changed, lookup) => buildSpecForItem(context, changed, appVersion, requestId, lookup),
      send: (spec) => sendThroughBridge(bridge, spec),
      sandboxSend: (scriptRequest) => sandboxSendRequest(bridge, scriptRequest, (entry) => scriptRequests.push(entry)),
    });
  } catch (error) {
    if (current()) {
      setResponseState(tabId, {
        status: "done",
        receivedAt: Date.now(),
        result: { ok: false, error: { kind: "other", message: thrownMessage(error) } },
        scripts: { tests: [] },
      });
    }
    return;
  }
  // A cancelled or superseded send runs to its end but leaves nothing behind.
  if (!current()) return;
  // Variables, console and history are records beside the response: each stands on its own, so that
  // one that fails loses neither the others nor the response.
  const variableFailure = await applyScriptVariableOps(store, itemId, result.variableOps).then(
    () => undefined,
    (error: unknown) => thrownMessage(error),
  );
  addConsoleEntries(...scriptRequests, ...consoleEntriesOf(result));
  if (variableFailure !== undefined) addConsoleEntries({ kind: "error", ts: Date.now(), text: `Variable changes of the scripts were not saved: ${variableFailure}`, source: "Scripts" });
  if (result.outcome.kind === "sent") await recordHistory(context, result.request, result.outcome).catch(() => undefined);
  const { outcome, tests } = result;
  const receivedAt = Date.now();
  if (outcome.kind === "pre-error") {
    setResponseState(tabId, {
      status: "done",
      receivedAt,
      result: { ok: false, error: { kind: "other", message: outcome.message } },
      scripts: { tests, error: { phase: "pre", message: outcome.message, scriptName: outcome.script.name } },
    });
  } else if (outcome.kind === "build-error") {
    setResponseState(tabId, {
      status: "done",
      receivedAt,
      result: { ok: false, error: { kind: "invalid_url", message: outcome.message } },
      scripts: { tests },
    });
  } else {
    // A refused variable change of a post-response script fails that script as its own error would.
    const postError = result.postError ?? result.refusedChanges.find((refused) => refused.script.phase === "post");
    setResponseState(tabId, {
      status: "done",
      receivedAt,
      result: outcome.result,
      timeoutMs: outcome.spec.timeoutMs,
      scripts: { tests, ...(postError ? { error: { phase: "post", message: postError.message, scriptName: postError.script.name } } : {}) },
    });
  }
}

/** Cancels the tab's send under way; false when there was none. */
export function cancelRequest(bridge: PlatformBridge, tabId: string): boolean {
  const state = responseStateOf(tabId);
  if (state?.status !== "loading") return false;
  setResponseState(tabId, null);
  bridge.http.cancel(state.requestId).catch(() => undefined);
  return true;
}
