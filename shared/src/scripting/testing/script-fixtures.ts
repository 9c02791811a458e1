// Inputs for sandbox tests: a request, a response and scopes a script can see.
import type { ScriptPhase, ScriptRequest, ScriptResponse, ScriptRunHost, ScriptRunInput, ScriptVariables } from "../script-records";

export const sampleRequest = (): ScriptRequest => ({
  id: "0192f1a0-0000-7000-8000-000000000001",
  name: "List users",
  method: "GET",
  url: "https://api.example.test/users/42?page=2&sort=name#top",
  headers: [
    { key: "Accept", value: "application/json" },
    { key: "X-Trace", value: "off", disabled: true },
  ],
  body: {
    mode: "raw",
    raw: '{"a":1}',
    urlencoded: [{ key: "q", value: "1" }],
    formdata: [{ key: "file", value: "/tmp/a.png" }],
  },
});

export const sampleResponse = (): ScriptResponse => ({
  code: 201,
  status: "Created",
  headers: [
    { key: "Content-Type", value: "application/json" },
    { key: "Set-Cookie", value: "a=1" },
  ],
  body: '{"id":7,"tags":["x"]}',
  responseTime: 12,
  responseSize: 21,
});

export const sampleVariables = (): ScriptVariables => ({
  environment: { host: "env.test", shared: "from-environment" },
  collection: { shared: "from-collection", only: "collection" },
  globals: { shared: "from-globals", token: "g" },
  local: {},
});

export function scriptInput(phase: ScriptPhase, code: string, overrides: Partial<ScriptRunInput["context"]> = {}): ScriptRunInput {
  return {
    phase,
    code,
    context: {
      request: sampleRequest(),
      ...(phase === "post" ? { response: sampleResponse() } : {}),
      variables: sampleVariables(),
      ...overrides,
    },
  };
}

/** A host whose sub-requests answer from a table and are recorded. */
export function recordingHost(answer: ScriptRunHost["sendRequest"] = async () => ({ ok: true, response: sampleResponse() })) {
  const sent: Parameters<ScriptRunHost["sendRequest"]>[0][] = [];
  const host: ScriptRunHost = {
    sendRequest: (request) => {
      sent.push(request);
      return answer(request);
    },
  };
  return { host, sent };
}
