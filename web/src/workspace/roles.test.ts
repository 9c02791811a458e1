import type { MemberStatus, WorkspaceRole } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import {
  assignableRoles,
  canDeleteWorkspace,
  canEditItems,
  canLeave,
  canManageMember,
  canManageWorkspace,
  canTransferTo,
  ROLE_LABELS,
  ROLE_RANK,
} from "./roles";

const ROLES: WorkspaceRole[] = ["owner", "admin", "editor", "viewer"];

describe("rights of each role", () => {
  it.each([
    { role: "owner", edit: true, manage: true, remove: true, leave: false },
    { role: "admin", edit: true, manage: true, remove: false, leave: true },
    { role: "editor", edit: true, manage: false, remove: false, leave: true },
    { role: "viewer", edit: false, manage: false, remove: false, leave: true },
  ] as const)("$role", ({ role, edit, manage, remove, leave }) => {
    expect([canEditItems(role), canManageWorkspace(role), canDeleteWorkspace(role), canLeave(role)]).toEqual([edit, manage, remove, leave]);
  });

  it("ranks the roles from viewer up and labels each", () => {
    expect([...ROLES].sort((a, b) => ROLE_RANK[a] - ROLE_RANK[b])).toEqual(["viewer", "editor", "admin", "owner"]);
    expect(ROLES.map((role) => ROLE_LABELS[role])).toEqual(["Owner", "Admin", "Editor", "Viewer"]);
  });
});

describe("who may change whom", () => {
  // Rows: the user's role; columns: the member's role, in the order of ROLES.
  it.each([
    { role: "owner", manages: [false, true, true, true], gives: ["admin", "editor", "viewer"] },
    { role: "admin", manages: [false, false, true, true], gives: ["editor", "viewer"] },
    { role: "editor", manages: [false, false, false, false], gives: [] },
    { role: "viewer", manages: [false, false, false, false], gives: [] },
  ] as const)("$role", ({ role, manages, gives }) => {
    expect(ROLES.map((memberRole) => canManageMember(role, memberRole))).toEqual(manages);
    expect(assignableRoles(role)).toEqual(gives);
  });
});

describe("ownership transfer", () => {
  const statuses: MemberStatus[] = ["active", "pending_key"];
  it.each(ROLES)("by %s goes only to an active admin, and only from the owner", (role) => {
    const targets = ROLES.flatMap((memberRole) => statuses.map((status) => ({ role: memberRole, status })));
    const allowed = targets.filter((member) => canTransferTo(role, member));
    expect(allowed).toEqual(role === "owner" ? [{ role: "admin", status: "active" }] : []);
  });
});
