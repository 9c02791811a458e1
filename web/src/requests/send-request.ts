// A tab's Send: the tab's request through the pipeline, with the workspace's variables, scripts,
// tokens, console and history around it; and its cancellation.
import {
  ensureScheme,
  newEntityId,
  type HttpRequestSpec,
  type RequestPayload,
  type ScriptRunner,
  type ScriptSendAnswer,
  type ScriptSendRequest,
  thrownMessage,
} from "@velorn/shared";
import { authStore } from "../account/auth-store";
import { refreshOAuth2TokenIfExpired } from "../oauth2/oauth2-flow";
import { sendThroughBridge } from "../platform/http-send";
import type { PlatformBridge } from "../platform/platform-bridge";
import { getScriptRunner } from "../scripting/script-runner";
import { settingsStore } from "../settings/settings-store";
import { isDraftId, tabsStore } from "../workspace/tabs-store";
import { addConsoleEntries, type NewConsoleEntry } from "../console/console-store";
import { maskedRequestEntry, requestConsoleEntry } from "./console-entries";
import { querySecretsForItem, recordHistory, type QuerySecrets } from "./history-record";
import { buildSpecForItem, currentPayload, itemContext, variableRowsOf, type ItemContext, type WorkspaceStore } from "./item-context";
import { isCurrentSend, responseStateOf, setResponseState, type ResponseState } from "./response-state";
import { scriptResponseOf } from "./script-views";
import { runSendPipeline, type ScriptChain, type ScriptReference, type SendPipelineResult } from "./send-pipeline";
import { applyScriptVariableOps, variableTargetOf } from "./variable-ops";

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
  if (isDraftId(tabId)) return tabsStore.getState().drafts[tabId] as RequestPayload | undefined;
  const item = store.get(tabId);
  if (item?.type !== "request" || item.deleted) return undefined;
  return (currentPayload(item) as RequestPayload | null) ?? undefined;
}

const phaseLabel = (script: ScriptReference) => `${script.phase === "pre" ? "Pre-request" : "Post-response"} · ${script.name}`;

function consoleEntriesOf(result: SendPipelineResult, secrets: QuerySecrets): NewConsoleEntry[] {
  const now = Date.now();
  const lines = (phase: "pre" | "post") =>
    result.console
      .filter((line) => line.script.phase === phase)
      .map((line): NewConsoleEntry => ({ kind: "log", ts: line.ts, level: line.level, text: line.args.join(" "), source: phaseLabel(line.script) }));
  const entries = lines("pre");
  const { outcome } = result;
  if (outcome.kind === "pre-error") entries.push({ kind: "error", ts: now, text: outcome.message, source: phaseLabel(outcome.script) });
  if (outcome.kind === "sent") {
    // Told once per send, though a Digest answer sends twice.
    const exchanges = [outcome.firstAttempt?.result, outcome.result].filter((exchange) => exchange !== undefined);
    const notices = new Set(exchanges.flatMap((exchange) => (exchange.ok ? exchange.response.notices : exchange.error.notices) ?? []));
    for (const text of notices) entries.push({ kind: "log", ts: now, level: "warn", text, source: "Connection" });
    if (outcome.firstAttempt) entries.push(maskedRequestEntry(requestConsoleEntry(outcome.firstAttempt.spec, outcome.firstAttempt.result), secrets));
    entries.push(maskedRequestEntry(requestConsoleEntry(outcome.spec, outcome.result), secrets));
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
  const variableTarget = variableTargetOf(store);
  // Requests the scripts sent are logged with the rest of the send, first, and only if it stays current.
  const scriptRequests: NewConsoleEntry[] = [];
  let result: SendPipelineResult;
  try {
    const { status, user } = authStore.getState();
    // Awaited only when a token is being renewed: otherwise the request reaches the host within the
    // Send itself, and the page draws the loading state while the host sends it, not before.
    const refresh = status === "signedIn" && user ? refreshOAuth2TokenIfExpired(context, request.auth, user.id) : null;
    if (refresh) await refresh;
    if (!current()) return;
    const scripts = buildScriptChain(context, request);
    result = await runSendPipeline({
      request,
      itemId,
      scripts,
      variables: variableRowsOf(context),
      runner: hasScript(scripts) ? getScriptRunner() : noScriptsRunner,
      // The tab's request sends its own rows' files: a file picked here for another request is not sent.
      buildSpec: (changed, lookup) => buildSpecForItem(context, changed, appVersion, requestId, lookup, { workspaceId: context.store.workspaceId, requestId: tabId }),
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
  // A cancelled or superseded send runs to its end but leaves nothing behind. This is the one point
  // where the send is found current: from here to its final state nothing awaits, so a Cancel or a
  // new Send can only come after its answer is shown, never between the check and the answer.
  if (!current()) return;
  // Variables, console and history are records beside the response: each stands on its own, so that
  // one that fails loses neither the others nor the response. The variables reach the stores before
  // the answer shows, so that a Send right after it already sees them; only their saving is awaited.
  // The console and history mask the same values: every value a secret variable held in this send,
  // from before the scripts ran to after the last of them.
  const secrets = querySecretsForItem(context, result.request, result.secretValues);
  const variablesSaved = applyScriptVariableOps(store, itemId, result.variableOps, variableTarget);
  const shownScriptRequests = scriptRequests.map((entry) => (entry.kind === "request" ? maskedRequestEntry(entry, secrets) : entry));
  addConsoleEntries(...shownScriptRequests, ...consoleEntriesOf(result, secrets));
  setResponseState(tabId, finalState(result));
  const variableNotes = await variablesSaved.then(
    (dropped) => dropped,
    (error: unknown) => [`Variable changes of the scripts were not saved: ${thrownMessage(error)}`],
  );
  if (variableNotes.length > 0) addConsoleEntries(...variableNotes.map((text): NewConsoleEntry => ({ kind: "error", ts: Date.now(), text, source: "Scripts" })));
  if (result.outcome.kind === "sent") await recordHistory(context, result.request, result.outcome, secrets).catch(() => undefined);
}

/** The tab's state once a current send has ended. */
function finalState(result: SendPipelineResult): ResponseState {
  const { outcome, tests } = result;
  const receivedAt = Date.now();
  if (outcome.kind === "pre-error") {
    return {
      status: "done",
      receivedAt,
      result: { ok: false, error: { kind: "other", message: outcome.message } },
      scripts: { tests, error: { phase: "pre", message: outcome.message, scriptName: outcome.script.name } },
    };
  }
  if (outcome.kind === "build-error") {
    return { status: "done", receivedAt, result: { ok: false, error: { kind: "invalid_url", message: outcome.message } }, scripts: { tests } };
  }
  // A refused variable change of a post-response script fails that script as its own error would.
  const postError = result.postError ?? result.refusedChanges.find((refused) => refused.script.phase === "post");
  return {
    status: "done",
    receivedAt,
    result: outcome.result,
    timeoutMs: outcome.spec.timeoutMs,
    scripts: { tests, ...(postError ? { error: { phase: "post", message: postError.message, scriptName: postError.script.name } } : {}) },
  };
}

/** Cancels the tab's send under way; false when there was none. */
export function cancelRequest(bridge: PlatformBridge, tabId: string): boolean {
  const state = responseStateOf(tabId);
  if (state?.status !== "loading") return false;
  setResponseState(tabId, null);
  bridge.http.cancel(state.requestId).catch(() => undefined);
  return true;
}
