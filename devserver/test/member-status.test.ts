import { beforeAll, describe, expect, it } from "vitest";
import { buildRouter } from "../src/app";
import type { MemberStatus } from "../src/workspaces/membership";
import { fakeEnvelope, fakeSealedKey, freshIdentity, signUp, type TestAccount } from "./support/accounts";
import { call, errorOf, type Reply } from "./support/http";
import { useTestServer } from "./support/server";
import { createWorkspace, upsert } from "./support/workspaces";

const server = useTestServer();

type Cast = Record<"owner" | "admin" | "editor" | "newcomer", TestAccount>;
let cast: Cast;

interface Scene {
  workspaceId: string;
  inviteId: string;
}

async function invite(workspaceId: string, email: string, role: string): Promise<string> {
  const reply = await call(server.origin, "POST", `/v1/workspaces/${workspaceId}/invites`, { token: cast.owner.accessToken, body: { email, role } });
  expect(reply.status).toBe(200);
  return reply.body.id;
}

async function join(workspaceId: string, account: TestAccount, role: string, withKey: boolean): Promise<void> {
  const inviteId = await invite(workspaceId, account.email, role);
  expect((await call(server.origin, "POST", `/v1/invites/${inviteId}/accept`, { token: account.accessToken })).status).toBe(200);
  if (!withKey) return;
  const grants = [{ userId: account.userId, keyVersion: 1, sealedKey: fakeSealedKey() }];
  expect((await call(server.origin, "POST", `/v1/workspaces/${workspaceId}/keys`, { token: cast.owner.accessToken, body: { grants } })).status).toBe(204);
}

/** A workspace with an admin and an editor who hold the key, a newcomer still waiting for it, and an open invitation. */
async function newScene(): Promise<Scene> {
  const workspaceId = await createWorkspace(server.origin, cast.owner);
  await join(workspaceId, cast.admin, "admin", true);
  await join(workspaceId, cast.editor, "editor", true);
  await join(workspaceId, cast.newcomer, "viewer", false);
  return { workspaceId, inviteId: await invite(workspaceId, freshIdentity().email, "viewer") };
}

interface RouteCase {
  /** The route's method and pattern, as the router holds it. */
  route: string;
  does: string;
  by: "owner" | "admin" | "editor";
  /** Whether the action rests on the caller's role, and so waits until the caller holds the key. */
  needsRole: boolean;
  /** The member `:userId` names. */
  target?: keyof Cast;
  query?: string;
  body?: () => unknown;
}

// Each action by a role that may take it, so that the status alone can be why it is refused.
const CASES: RouteCase[] = [
  { route: "GET /v1/workspaces/:id", does: "read the own membership", by: "editor", needsRole: false },
  { route: "GET /v1/workspaces/:id/keys/me", does: "fetch the own keys", by: "editor", needsRole: false },
  { route: "GET /v1/workspaces/:id/members", does: "list the members", by: "editor", needsRole: false },
  { route: "GET /v1/workspaces/:id/items", does: "pull the items", by: "editor", needsRole: false, query: "?since=0" },
  { route: "DELETE /v1/workspaces/:id/members/:userId", does: "leave", by: "editor", needsRole: false, target: "editor" },
  { route: "POST /v1/workspaces/:id/items/batch", does: "edit an item", by: "editor", needsRole: true, body: () => ({ ops: [upsert("collection", null)] }) },
  { route: "PATCH /v1/workspaces/:id", does: "rename", by: "admin", needsRole: true, body: () => ({ name: fakeEnvelope() }) },
  { route: "GET /v1/workspaces/:id/invites", does: "list the invitations", by: "admin", needsRole: true },
  { route: "POST /v1/workspaces/:id/invites", does: "invite", by: "admin", needsRole: true, body: () => ({ email: freshIdentity().email, role: "viewer" }) },
  { route: "DELETE /v1/workspaces/:id/invites/:inviteId", does: "revoke an invitation", by: "admin", needsRole: true },
  {
    route: "POST /v1/workspaces/:id/keys",
    does: "grant the key",
    by: "admin",
    needsRole: true,
    body: () => ({ grants: [{ userId: cast.newcomer.userId, keyVersion: 1, sealedKey: fakeSealedKey() }] }),
  },
  { route: "PATCH /v1/workspaces/:id/members/:userId", does: "change a role", by: "admin", needsRole: true, target: "editor", body: () => ({ role: "viewer" }) },
  { route: "DELETE /v1/workspaces/:id/members/:userId", does: "remove a member", by: "admin", needsRole: true, target: "editor" },
  { route: "POST /v1/workspaces/:id/transfer-ownership", does: "transfer ownership", by: "owner", needsRole: true, body: () => ({ userId: cast.admin.userId }) },
  { route: "DELETE /v1/workspaces/:id", does: "delete the workspace", by: "owner", needsRole: true },
];

const STATUSES: MemberStatus[] = ["active", "pending_key"];

function send(routeCase: RouteCase, scene: Scene): Promise<Reply> {
  const [method, pattern] = routeCase.route.split(" ") as [string, string];
  const params: Record<string, string> = {
    id: scene.workspaceId,
    inviteId: scene.inviteId,
    ...(routeCase.target && { userId: cast[routeCase.target].userId }),
  };
  const path = pattern.replace(/:(\w+)/g, (_, name: string) => params[name]!) + (routeCase.query ?? "");
  return call(server.origin, method, path, { token: cast[routeCase.by].accessToken, body: routeCase.body?.() });
}

/** "done", or the code of the refusal; a batch refuses its operations one by one in a reply of 200. */
function outcomeOf(reply: Reply): string {
  if (reply.status >= 300) return errorOf(reply).code;
  const refused = (reply.body?.results as { status: string; code?: string }[] | undefined)?.find((result) => result.status === "error");
  return refused?.code ?? "done";
}

beforeAll(async () => {
  const [owner, admin, editor, newcomer] = await Promise.all(["owner", "admin", "editor", "newcomer"].map((prefix) => signUp(server.origin, prefix)));
  cast = { owner: owner!, admin: admin!, editor: editor!, newcomer: newcomer! };
});

describe("members still waiting for the workspace key", () => {
  it("has a case for every route of a workspace", () => {
    const workspaceRoutes = buildRouter(server.ctx)
      .list()
      .filter((route) => /^[A-Z]+ \/v1\/workspaces\/:id(\/|$)/.test(route));
    expect(new Set(CASES.map((routeCase) => routeCase.route))).toEqual(new Set(workspaceRoutes));
  });

  it.each(CASES.flatMap((routeCase) => STATUSES.map((status) => ({ ...routeCase, status }))))(
    "an $by who is $status: $does",
    async ({ status, ...routeCase }) => {
      const scene = await newScene();
      // Set in the database, so that the owner, whom no request puts back to waiting, is covered too.
      server.ctx.db
        .prepare("UPDATE workspace_members SET status = ? WHERE workspace_id = ? AND user_id = ?")
        .run(status, scene.workspaceId, cast[routeCase.by].userId);
      const allowed = status === "active" || !routeCase.needsRole;
      expect(outcomeOf(await send(routeCase, scene))).toBe(allowed ? "done" : "FORBIDDEN");
    },
  );
});
