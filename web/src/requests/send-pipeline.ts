// One send from the request to its result: the pre-request scripts with copies of the variables,
// the build, the send, one Digest answer and the post-response scripts and tests. Pure of the
// workspace: what it changes comes back as operations for the caller to apply.
import {
  answerDigestChallenge,
  createVariableLookup,
  parseDigestChallenge,
  resolveVariables,
  type HttpRequestSpec,
  type HttpResponse,
  type HttpSendResult,
  type RequestPayload,
  type ScriptLogEntry,
  type ScriptPhase,
  type ScriptRequest,
  type ScriptResponse,
  type ScriptRunHost,
  type ScriptRunner,
  type ScriptSendRequest,
  type ScriptSendAnswer,
  type SpecBuildResult,
  type TestResult,
  type VariableLookup,
  type VariableOp,
  type VariableRow,
  type VariableSource,
} from "@velorn/shared";
import { mergeScriptRequest, scriptRequestOf, scriptResponseOf, sentScriptRequest } from "./script-views";
import { variableRefusal, type StoredScope } from "./variable-bounds";

export type { StoredScope };

export interface ScriptStep {
  itemId: string;
  name: string;
  code: string;
}

/** Each list in the order collection, folders from the outermost, request. */
export interface ScriptChain {
  pre: ScriptStep[];
  post: ScriptStep[];
}

export interface ScriptReference {
  phase: ScriptPhase;
  itemId: string;
  name: string;
}

export type VariableOps = Record<StoredScope, VariableOp[]>;

export type SendOutcome =
  | { kind: "build-error"; message: string }
  | { kind: "pre-error"; message: string; script: ScriptReference }
  | {
      kind: "sent";
      spec: HttpRequestSpec;
      result: HttpSendResult;
      /** The exchange that drew a Digest challenge, when a second request was sent. */
      firstAttempt?: { spec: HttpRequestSpec; result: HttpSendResult };
    };

/** A value a secret variable held during a send, with the variable's name. */
export interface SecretValue {
  name: string;
  value: string;
}

export interface SendPipelineResult {
  outcome: SendOutcome;
  /**
   * Every value a secret variable held during the send: its starting value, each value a script
   * gave it, and each as resolved for the build; the console and history mask all of them.
   */
  secretValues: SecretValue[];
  /** The request after the pre-request scripts' changes. */
  request: RequestPayload;
  tests: Array<TestResult & { script: ScriptReference }>;
  console: Array<ScriptLogEntry & { script: ScriptReference }>;
  variableOps: VariableOps;
  /** Variable changes refused because their stored scope could not hold them; each is also a console line of its script. */
  refusedChanges: Array<{ message: string; script: ScriptReference }>;
  postError?: { message: string; script: ScriptReference };
}

export interface SendPipelineInput {
  request: RequestPayload;
  /** Empty for a draft tab; the scripts see it as the request's id. */
  itemId: string;
  scripts: ScriptChain;
  variables: Record<StoredScope, readonly VariableRow[]>;
  runner: ScriptRunner;
  buildSpec: (request: RequestPayload, lookup: VariableLookup) => SpecBuildResult;
  send: (spec: HttpRequestSpec) => Promise<HttpSendResult>;
  sandboxSend: (request: ScriptSendRequest) => Promise<ScriptSendAnswer>;
}

type Scope = StoredScope | "local";
const STORED_SCOPES: readonly StoredScope[] = ["environment", "collection", "globals"];
const SCOPE_ORDER: readonly Scope[] = [...STORED_SCOPES, "local"];

/** A scope's counting rows as a name-to-value map: enabled, named, the first row of a key wins. */
function scopeMap(rows: readonly VariableRow[]): Map<string, string> {
  const map = new Map<string, string>();
  for (const row of rows) if (row.enabled && row.key !== "" && !map.has(row.key)) map.set(row.key, row.value);
  return map;
}

const secretKeys = (rows: readonly VariableRow[]) => new Set(rows.filter((row) => row.enabled && row.secret).map((row) => row.key));

export async function runSendPipeline(input: SendPipelineInput): Promise<SendPipelineResult> {
  const maps: Record<Scope, Map<string, string>> = {
    environment: scopeMap(input.variables.environment),
    collection: scopeMap(input.variables.collection),
    globals: scopeMap(input.variables.globals),
    local: new Map(),
  };
  const secrets: Record<StoredScope, Set<string>> = {
    environment: secretKeys(input.variables.environment),
    collection: secretKeys(input.variables.collection),
    globals: secretKeys(input.variables.globals),
  };
  const host: ScriptRunHost = { sendRequest: input.sandboxSend };
  const result: Omit<SendPipelineResult, "outcome"> = {
    request: input.request,
    secretValues: [],
    tests: [],
    console: [],
    variableOps: { environment: [], collection: [], globals: [] },
    refusedChanges: [],
  };

  async function runStep(phase: ScriptPhase, step: ScriptStep, request: ScriptRequest, response?: ScriptResponse) {
    const script: ScriptReference = { phase, itemId: step.itemId, name: step.name };
    const variables = {
      environment: Object.fromEntries(maps.environment),
      collection: Object.fromEntries(maps.collection),
      globals: Object.fromEntries(maps.globals),
      local: Object.fromEntries(maps.local),
    };
    const output = await input.runner.run(
      { phase, code: step.code, context: { request, ...(response ? { response } : {}), variables } },
      host,
    );
    const refused: string[] = [];
    for (const scope of SCOPE_ORDER) {
      for (const op of output.mutations[scope]) {
        // A value its stored document cannot hold is refused alone; the script's other changes stand.
        const refusal = scope !== "local" && op.op === "set" ? variableRefusal(scope, op.key, op.value) : undefined;
        if (refusal !== undefined) {
          refused.push(refusal);
          continue;
        }
        if (op.op === "set" && scope !== "local" && secrets[scope].has(op.key)) result.secretValues.push({ name: op.key, value: op.value });
        if (op.op === "set") maps[scope].set(op.key, op.value);
        else maps[scope].delete(op.key);
        if (scope !== "local") result.variableOps[scope].push(op);
      }
    }
    result.tests.push(...output.tests.map((test) => ({ ...test, script })));
    result.console.push(...output.console.map((line) => ({ ...line, script })));
    const ts = Date.now();
    for (const message of refused) {
      result.refusedChanges.push({ message, script });
      result.console.push({ level: "error", args: [message], ts, script });
    }
    return { output, script };
  }

  const runnable = (steps: readonly ScriptStep[]) => steps.filter((step) => step.code.trim() !== "");

  // Secret flags follow the keys the user marked; values a script wrote under such a key stay secret.
  const rowsOf = (scope: Scope): VariableSource[] =>
    [...maps[scope]].map(([key, value]) => ({ key, value, secret: scope !== "local" && secrets[scope].has(key) }));
  const currentLookup = () =>
    createVariableLookup({ local: rowsOf("local"), environment: rowsOf("environment"), collection: rowsOf("collection"), globals: rowsOf("globals") });
  // A secret shadowed by another scope is noted too: a script may unset what shadows it.
  const noteSecretValues = (lookup: VariableLookup) => {
    for (const scope of STORED_SCOPES) {
      for (const [name, value] of maps[scope]) {
        if (secrets[scope].has(name)) result.secretValues.push({ name, value: resolveVariables(value, lookup) });
      }
    }
  };
  noteSecretValues(currentLookup());

  for (const step of runnable(input.scripts.pre)) {
    const { output, script } = await runStep("pre", step, scriptRequestOf(result.request, input.itemId));
    if (output.mutations.request) result.request = mergeScriptRequest(result.request, output.mutations.request);
    if (output.error) return { ...result, outcome: { kind: "pre-error", message: output.error.message, script } };
  }

  const lookup = currentLookup();
  noteSecretValues(lookup);
  const built = input.buildSpec(result.request, lookup);
  if (!built.ok) return { ...result, outcome: { kind: "build-error", message: built.message } };

  let spec = built.spec;
  let sent = await input.send(spec);
  let firstAttempt: { spec: HttpRequestSpec; result: HttpSendResult } | undefined;
  if (built.digest && sent.ok && sent.response.status === 401) {
    const answer = digestAnswer(sent.response, built.digest, spec.method);
    if (answer !== undefined) {
      firstAttempt = { spec, result: sent };
      // Named as an auth header: the console masks it, and the engine drops it on a redirect to another origin.
      spec = { ...spec, headers: [...spec.headers, { name: "Authorization", value: answer }], authHeaderNames: [...(spec.authHeaderNames ?? []), "Authorization"] };
      sent = await input.send(spec);
    }
  }
  const outcome: SendOutcome = { kind: "sent", spec, result: sent, ...(firstAttempt ? { firstAttempt } : {}) };
  if (!sent.ok) return { ...result, outcome };

  const postSteps = runnable(input.scripts.post);
  // Only scripts read the decoded body here; a send without them leaves megabytes undecoded.
  if (postSteps.length === 0) return { ...result, outcome };
  const response = scriptResponseOf(sent.response);
  for (const step of postSteps) {
    const { output, script } = await runStep("post", step, sentScriptRequest(result.request, input.itemId, spec), response);
    if (output.error && !result.postError) result.postError = { message: output.error.message, script };
  }
  return { ...result, outcome };
}

/**
 * The answer to the response's challenge, for the request that drew it: after a redirect that is
 * the final URL, and the method the redirect may have changed.
 */
function digestAnswer(response: HttpResponse, credentials: { username: string; password: string }, sentMethod: string): string | undefined {
  for (const header of response.headers) {
    if (header.name.toLowerCase() !== "www-authenticate") continue;
    const challenge = parseDigestChallenge(header.value);
    if (challenge) return answerDigestChallenge(challenge, credentials, { method: response.finalMethod ?? sentMethod, url: response.finalUrl });
  }
  return undefined;
}
