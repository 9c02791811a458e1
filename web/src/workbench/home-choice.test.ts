import { describe, expect, it } from "vitest";
import { accountInitials } from "./account-initials";
import { chooseHomeWorkspace } from "./home-choice";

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
