import { describe, expect, it } from "vitest";
import { memberDisplayName, memberInitials, sortMembers } from "./member-display";

describe("how members are shown", () => {
  it.each([
    { name: "Ada Lovelace", email: "ada@x.io", shown: "Ada Lovelace", initials: "AL" },
    { name: "  grace  brewster murray ", email: "g@x.io", shown: "grace  brewster murray", initials: "GB" },
    { name: "Émile", email: "e@x.io", shown: "Émile", initials: "É" },
    { name: "", email: "zed@x.io", shown: "zed@x.io", initials: "Z" },
  ])("$shown as $initials", ({ name, email, shown, initials }) => {
    expect(memberDisplayName({ name, email })).toBe(shown);
    expect(memberInitials({ name, email })).toBe(initials);
  });

  it("sorts by role from the owner down, then by name or e-mail", () => {
    const members = [
      { role: "viewer", name: "Bea", email: "b@x.io" },
      { role: "editor", name: "", email: "carl@x.io" },
      { role: "admin", name: "Zoe", email: "z@x.io" },
      { role: "editor", name: "Anna", email: "a@x.io" },
      { role: "owner", name: "Yuri", email: "y@x.io" },
      { role: "admin", name: "Ada", email: "ada@x.io" },
    ] as const;
    expect(sortMembers(members).map(memberDisplayName)).toEqual(["Yuri", "Ada", "Zoe", "Anna", "carl@x.io", "Bea"]);
  });
});
