import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { preparedBodyOf } from "./body-preparation";
import { responseOf } from "./testing/response-harness";
import { usePreparedBody } from "./use-prepared-body";

const json = [{ name: "content-type", value: "application/json" }];
const NESTED = "[".repeat(13_000) + "]".repeat(13_000);

describe("usePreparedBody", () => {
  it.each([
    // A small body is made at once and drawn by the render that brought it; one made apart takes one more, once it is made.
    ["made on the page", '{"n":2}', 1],
    ["made apart from the page", NESTED, 2],
  ])("draws a new response whose body is %s in as few renders as it can", async (_case, body, renders) => {
    let drawn = 0;
    const first = responseOf({ headers: json, body: '{"n":1}' });
    const hook = renderHook(({ response }) => {
      drawn++;
      return usePreparedBody(response);
    }, { initialProps: { response: first } });
    expect(hook.result.current).toMatchObject({ kind: "text", text: '{"n":1}' });

    drawn = 0;
    const next = responseOf({ headers: json, body });
    hook.rerender({ response: next });
    await act(() => preparedBodyOf(next).then(() => undefined));
    expect(hook.result.current).toMatchObject({ kind: "text", text: body });
    expect(drawn).toBe(renders);
  });
});
