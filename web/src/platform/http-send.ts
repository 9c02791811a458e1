import { HttpSendResult, thrownMessage, type HttpRequestSpec } from "@velorn/shared";
import type { PlatformBridge } from "./platform-bridge";

/**
 * `http.send` whose rejected call is a failed result like any other. So is an answer that is not a
 * send result: read as one, it would fail far from here, wherever the response is first looked at.
 */
export async function sendThroughBridge(bridge: PlatformBridge, spec: HttpRequestSpec): Promise<HttpSendResult> {
  let answer: unknown;
  try {
    answer = await bridge.http.send(spec);
  } catch (error) {
    return { ok: false, error: { kind: "other", message: thrownMessage(error) } };
  }
  const parsed = HttpSendResult.safeParse(answer);
  if (parsed.success) return parsed.data;
  const [issue] = parsed.error.issues;
  const where = issue && issue.path.length > 0 ? ` at ${issue.path.join(".")}` : "";
  return {
    ok: false,
    error: { kind: "other", message: `The app's network layer gave an answer this page cannot read (${issue?.message ?? "not a send result"}${where}).` },
  };
}
