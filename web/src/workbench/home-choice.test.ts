import { describe, expect, it } from "vitest";
import { accountInitials } from "./account-initials";
import { chooseHomeWorkspace, otherWorkspaceRoute } from "./home-choice";

const active = (id: string) => ({ id, memberStatus: "active" as const });
const waiting = (id: string) => ({ id, memberStatus: "pending_key" as const });

describe("chooseHomeWorkspace", () => {
  it.each([
    ["the remembered workspace when it can be read", [active("a"), active("b")], "b", "b"],
    ["another readable workspace when the remembered one waits for its key", [waiting("a"), active("b")], "a", "b"],
    ["the first readable one when nothing is remembered", [waiting("a"), active("b"), active("c")], null, "b"],
    ["the remembered one when every workspace waits", [waiting("a"), waiting("b")], "b", "b"],
    ["the first when every workspace waits and the remembered one is gone", [waiting("a"), waiting("b")], "gone", "a"],
    ["nothing for an empty list", [], "a", null],
  ])("%s", (_case, workspaces, remembered, expected) => {
    expect(chooseHomeWorkspace(workspaces, remembered)).toBe(expected);
  });
});

describe("otherWorkspaceRoute, away from a workspace waiting for its key", () => {
  it.each([
    ["the first-workspace screen when it is the only one", [waiting("a")], "a", "/onboarding/workspace"],
    ["another waiting one, though this one is remembered", [waiting("a"), waiting("b")], "a", "/w/b"],
    ["a readable one before another waiting one", [waiting("a"), waiting("b"), active("c")], "a", "/w/c"],
    ["the remembered other one", [waiting("a"), active("b"), active("c")], "c", "/w/c"],
  ])("%s", (_case, workspaces, remembered, expected) => {
    expect(otherWorkspaceRoute(workspaces, "a", remembered)).toBe(expected);
  });
});

describe("accountInitials", () => {
  it.each([
    ["ada", "lovelace", "AL"],
    ["Ada", "", "A"],
    ["", " byron", "B"],
    ["", "", "?"],
  ])("%j %j gives %j", (first, last, expected) => {
    expect(accountInitials(first, last)).toBe(expected);
  });
});
