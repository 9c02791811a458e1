// What crosses the sandbox boundary: the copies a script receives and the record of what it wants
// changed. Everything here is plain JSON so that it can travel between the page and the script worker.
import { z } from "zod";

export interface SandboxLimits {
  timeoutMs: number;
  memoryBytes: number;
  maxConsoleEntries: number;
  maxSendRequests: number;
  maxStackBytes: number;
}

export const DEFAULT_SANDBOX_LIMITS: Readonly<SandboxLimits> = Object.freeze({
  timeoutMs: 5000,
  memoryBytes: 67_108_864,
  maxConsoleEntries: 1000,
  maxSendRequests: 10,
  // The engine measures only its own part of the stack; the host's frames beneath it (WebAssembly on
  // the worker's or Node's stack) grow several times faster, fastest in the parser and in JSON. At
  // this limit the engine's catchable stack overflow comes first in both, with room to spare.
  maxStackBytes: 32_768,
});

/** The page gives a worker this much longer than a run's own deadline before it gives up on it. */
export const WATCHDOG_GRACE_MS = 2000;

export type ScriptPhase = "pre" | "post";

export interface ScriptListEntry {
  key: string;
  value: string;
  disabled?: boolean;
}

export type ScriptBodyMode = "none" | "raw" | "urlencoded" | "formdata" | "binary";

export interface ScriptRequest {
  id: string;
  name: string;
  method: string;
  url: string;
  headers: ScriptListEntry[];
  body: {
    mode: ScriptBodyMode;
    raw: string;
    urlencoded: ScriptListEntry[];
    formdata: ScriptListEntry[];
  };
}

export interface ScriptResponse {
  code: number;
  status: string;
  headers: { key: string; value: string }[];
  body: string;
  responseTime: number;
  responseSize: number;
}

export type ScriptVariableMap = Record<string, string>;

export interface ScriptVariables {
  environment: ScriptVariableMap;
  collection: ScriptVariableMap;
  globals: ScriptVariableMap;
  local: ScriptVariableMap;
}

export interface ScriptRunInput {
  phase: ScriptPhase;
  code: string;
  context: {
    request: ScriptRequest;
    response?: ScriptResponse;
    variables: ScriptVariables;
  };
}

export type VariableOp = { op: "set"; key: string; value: string } | { op: "unset"; key: string };

export interface TestResult {
  name: string;
  passed: boolean;
  error?: string;
}

export type ScriptLogLevel = "log" | "info" | "warn" | "error";

export interface ScriptLogEntry {
  level: ScriptLogLevel;
  args: string[];
  ts: number;
}

export interface ScriptError {
  message: string;
  stack?: string;
}

export interface ScriptMutations {
  environment: VariableOp[];
  collection: VariableOp[];
  globals: VariableOp[];
  local: VariableOp[];
  request?: ScriptRequest;
}

export interface ScriptRunOutput {
  mutations: ScriptMutations;
  tests: TestResult[];
  console: ScriptLogEntry[];
  error?: ScriptError;
}

/** The request a script hands to `vn.sendRequest`, after the sandbox normalised it. */
/** A header or url-encoded row of a script's request; disabled rows are not sent. */
export interface ScriptSendRow {
  key: string;
  value: string;
  disabled?: boolean;
}

export interface ScriptSendRequest {
  url: string;
  method: string;
  headers: ScriptSendRow[];
  body?: { mode: "raw"; raw: string } | { mode: "urlencoded"; urlencoded: ScriptSendRow[] };
}

export type ScriptSendAnswer = { ok: true; response: ScriptResponse } | { ok: false; error: string };

export interface ScriptRunHost {
  sendRequest(request: ScriptSendRequest): Promise<ScriptSendAnswer>;
}

export interface ScriptRunner {
  run(input: ScriptRunInput, host: ScriptRunHost): Promise<ScriptRunOutput>;
}

export type ScriptWorkerMessage =
  | { type: "run"; runId: number; input: ScriptRunInput }
  | { type: "sendResult"; sendId: number; response: ScriptSendAnswer }
  | { type: "send"; runId: number; sendId: number; request: ScriptSendRequest }
  | { type: "done"; runId: number; output: ScriptRunOutput }
  | { type: "failed"; runId: number; message: string };

export function emptyMutations(): ScriptMutations {
  return { environment: [], collection: [], globals: [], local: [] };
}

export function failedRunOutput(error: ScriptError): ScriptRunOutput {
  return { mutations: emptyMutations(), tests: [], console: [], error };
}

// The sandbox's own record comes from code the user controls (a script can tamper with the globals
// the prelude relies on), so it is read like any other outside input before the page acts on it.
const listEntry = z.object({ key: z.string(), value: z.string(), disabled: z.boolean().optional() });
const variableOp = z.union([
  z.object({ op: z.literal("set"), key: z.string(), value: z.string() }),
  z.object({ op: z.literal("unset"), key: z.string() }),
]);
const scriptRequest = z.object({
  id: z.string(),
  name: z.string(),
  method: z.string(),
  url: z.string(),
  headers: z.array(listEntry),
  body: z.object({
    mode: z.enum(["none", "raw", "urlencoded", "formdata", "binary"]),
    raw: z.string(),
    urlencoded: z.array(listEntry),
    formdata: z.array(listEntry),
  }),
});
const scriptError = z.object({ message: z.string(), stack: z.string().optional() });

export const sandboxRecordSchema = z.object({
  mutations: z.object({
    environment: z.array(variableOp),
    collection: z.array(variableOp),
    globals: z.array(variableOp),
    local: z.array(variableOp),
    request: scriptRequest.optional(),
  }),
  tests: z.array(z.object({ name: z.string(), passed: z.boolean(), error: z.string().optional() })),
  console: z.array(
    z.object({ level: z.enum(["log", "info", "warn", "error"]), args: z.array(z.string()), ts: z.number() }),
  ),
  asyncError: scriptError.optional(),
});

export type SandboxRecord = z.infer<typeof sandboxRecordSchema>;
