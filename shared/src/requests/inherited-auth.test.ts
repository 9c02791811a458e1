import { describe, expect, it } from "vitest";
import type { RequestAuth } from "../schemas/request-auth";
import { resolveInheritedAuth, type AuthAncestor } from "./inherited-auth";

const bearer: RequestAuth = { type: "bearer", token: "t" };
const basic: RequestAuth = { type: "basic", username: "u", password: "p" };
const ancestor = (id: string, type: AuthAncestor["type"], auth: RequestAuth | null): AuthAncestor => ({ id, type, name: `${type} ${id}`, auth });

describe("resolveInheritedAuth", () => {
  it.each([
    ["an own auth, without a source", bearer, [ancestor("f", "folder", basic)], { auth: bearer }],
    [
      "the nearest ancestor that does not inherit",
      { type: "inherit" },
      [ancestor("f1", "folder", { type: "inherit" }), ancestor("f2", "folder", null), ancestor("f3", "folder", basic), ancestor("c", "collection", bearer)],
      { auth: basic, source: { id: "f3", type: "folder", name: "folder f3" } },
    ],
    [
      "an ancestor's explicit No Auth",
      { type: "inherit" },
      [ancestor("f", "folder", { type: "none" }), ancestor("c", "collection", bearer)],
      { auth: { type: "none" }, source: { id: "f", type: "folder", name: "folder f" } },
    ],
    ["No Auth when every ancestor inherits", { type: "inherit" }, [ancestor("f", "folder", { type: "inherit" })], { auth: { type: "none" } }],
  ] as const)("gives %s", (_name, auth, ancestors, expected) => {
    expect(resolveInheritedAuth(auth, ancestors)).toEqual(expected);
  });
});
