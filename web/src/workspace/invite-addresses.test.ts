import { describe, expect, it } from "vitest";
import {
  addressesToInvite,
  addressProblems,
  canSendInvites,
  dropLastChip,
  EMPTY_DRAFT,
  finishInput,
  isInvitableAddress,
  MAX_INVITES_AT_ONCE,
  removeChip,
  takePasted,
  takeTyped,
  type AddressDraft,
} from "./invite-addresses";

const many = (count: number) => Array.from({ length: count }, (_, index) => `person${index}@example.com`);

describe("splitting what is typed into addresses", () => {
  it.each([
    { name: "an unfinished address stays in the input", typed: "ada@exa", draft: { chips: [], input: "ada@exa" } },
    { name: "a blank, comma or semicolon finishes one", typed: "a@x.io b@x.io,c@x.io;d", draft: { chips: ["a@x.io", "b@x.io", "c@x.io"], input: "d" } },
    { name: "addresses are trimmed and lower-cased", typed: "  Ada@Example.COM ,", draft: { chips: ["ada@example.com"], input: "" } },
    { name: "a repeat is dropped", typed: "a@x.io A@X.IO ", draft: { chips: ["a@x.io"], input: "" } },
    { name: "runs of separators make no empty chips", typed: ", ;  a@x.io ;; ", draft: { chips: ["a@x.io"], input: "" } },
  ])("$name", ({ typed, draft }) => {
    expect(takeTyped(EMPTY_DRAFT, typed)).toEqual(draft);
  });

  it("keeps an address that no longer fits in the input instead of losing it", () => {
    const full: AddressDraft = { chips: many(MAX_INVITES_AT_ONCE), input: "" };
    const after = takeTyped(full, "late@example.com, ");
    expect(after.chips).toEqual(full.chips);
    expect(addressesToInvite(after)).toHaveLength(MAX_INVITES_AT_ONCE + 1);
    expect(addressProblems(addressesToInvite(after)).tooMany).toBe(true);
  });

  it("pastes three addresses, lower-cases the first and marks the last invalid", () => {
    const draft = takePasted(EMPTY_DRAFT, "ADA@Example.com; bob@example.com; carol@localhost");
    expect(draft).toEqual({ chips: ["ada@example.com", "bob@example.com", "carol@localhost"], input: "" });
    expect(addressProblems(addressesToInvite(draft))).toEqual({ invalid: ["carol@localhost"], tooMany: false });
    expect(canSendInvites(addressesToInvite(draft))).toBe(false);
  });

  it("finishes the input into a chip, takes back the last chip, and removes a chip by address", () => {
    const draft = finishInput({ chips: ["a@x.io"], input: " B@x.io " });
    expect(draft).toEqual({ chips: ["a@x.io", "b@x.io"], input: "" });
    expect(dropLastChip(draft).chips).toEqual(["a@x.io"]);
    expect(removeChip(draft, "a@x.io").chips).toEqual(["b@x.io"]);
  });
});

describe("the addresses to invite", () => {
  it.each([
    { name: "nothing", draft: EMPTY_DRAFT, addresses: [], sendable: false },
    { name: "the typed input alone", draft: { chips: [], input: " Ada@x.io " }, addresses: ["ada@x.io"], sendable: true },
    { name: "chips and input, each once", draft: { chips: ["a@x.io"], input: "A@x.io" }, addresses: ["a@x.io"], sendable: true },
    { name: "exactly the limit", draft: { chips: many(MAX_INVITES_AT_ONCE), input: "" }, addresses: many(MAX_INVITES_AT_ONCE), sendable: true },
    { name: "one over the limit", draft: { chips: many(MAX_INVITES_AT_ONCE), input: "x@y.io" }, addresses: [...many(MAX_INVITES_AT_ONCE), "x@y.io"], sendable: false },
    { name: "an invalid one among valid ones", draft: { chips: ["a@x.io", "nope"], input: "" }, addresses: ["a@x.io", "nope"], sendable: false },
  ])("$name", ({ draft, addresses, sendable }) => {
    expect(addressesToInvite(draft)).toEqual(addresses);
    expect(canSendInvites(addresses)).toBe(sendable);
  });

  it.each([
    ["ada@example.com", true],
    ["a.b+tag@sub.example.co.uk", true],
    ["ada@localhost", false],
    ["@example.com", false],
    ["ada@@example.com", false],
    ["ada@exa mple.com", false],
    ["ada@example.", false],
    ["ada,b@example.com", false],
  ])("%s is %s", (address, valid) => {
    expect(isInvitableAddress(address)).toBe(valid);
  });
});
