export type SnippetPhase = "pre" | "post" | "both";

export interface ScriptSnippet {
  id: string;
  label: string;
  phase: SnippetPhase;
  code: string;
}

const snippet = (id: string, label: string, phase: SnippetPhase, ...lines: string[]): ScriptSnippet => ({
  id,
  label,
  phase,
  code: lines.join("\n"),
});

/** A public endpoint that answers a GET with JSON describing the request. */
const ECHO_URL = "https://httpbin.org/get";

export const scriptSnippets: readonly ScriptSnippet[] = [
  snippet("get-env", "Get an environment variable", "both", "vn.environment.get('variable_key');"),
  snippet("set-env", "Set an environment variable", "both", "vn.environment.set('variable_key', 'variable_value');"),
  snippet("set-collection", "Set a collection variable", "both", "vn.collectionVariables.set('variable_key', 'variable_value');"),
  snippet("status-200", "Status code is 200", "post", "vn.test('Status code is 200', () => {", "  vn.response.to.have.status(200);", "});"),
  snippet(
    "response-time",
    "Response time is less than 200ms",
    "post",
    "vn.test('Response time is less than 200ms', () => {",
    "  vn.expect(vn.response.responseTime).to.be.below(200);",
    "});",
  ),
  snippet(
    "json-value",
    "Response body: JSON value check",
    "post",
    "vn.test('Your test name', () => {",
    "  const json = vn.response.json();",
    "  vn.expect(json.value).to.eql(100);",
    "});",
  ),
  snippet("has-header", "Response has header", "post", "vn.test('Content-Type is present', () => {", "  vn.response.to.have.header('Content-Type');", "});"),
  snippet(
    "send-request",
    "Send a request",
    "both",
    `vn.sendRequest('${ECHO_URL}', (err, response) => {`,
    "  console.log(err ? err.message : response.json());",
    "});",
  ),
  snippet("log-response", "Log response", "post", "console.log(vn.response.json());"),
];

export const snippetsFor = (phase: "pre" | "post") => scriptSnippets.filter((entry) => entry.phase === "both" || entry.phase === phase);

/** Where a snippet goes: on a line of its own, with the cursor after it. */
export function snippetInsertion(before: string, code: string): string {
  const lead = before !== "" && !before.endsWith("\n") ? "\n" : "";
  return `${lead}${code}\n`;
}

/** The script with the snippet added at its end, for an editor that is not there yet. */
export const appendSnippet = (script: string, code: string) => (script === "" ? code : `${script}\n${code}`);
