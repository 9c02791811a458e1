import { describe, expect, it } from "vitest";
import { runSignOutResets } from "../platform/sign-out-resets";
import { addConsoleEntries, consoleStore } from "../console/console-store";
import { responseStateOf, setResponseState } from "./response-state";

describe("what a send leaves in memory", () => {
  it("is gone after sign-out, so the next user on the page never sees it", () => {
    setResponseState("tab-1", { status: "loading", requestId: "r1", startedAt: 1 });
    addConsoleEntries({ kind: "log", ts: 1, level: "info", text: "Authorization: Bearer secret", source: "script" });
    expect(responseStateOf("tab-1")).toBeDefined();
    expect(consoleStore.getState().items).toHaveLength(1);

    runSignOutResets();

    expect(responseStateOf("tab-1")).toBeUndefined();
    expect(consoleStore.getState().items).toEqual([]);
  });
});
