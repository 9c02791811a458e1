import { describe, expect, it } from "vitest";
import { fakeEnvelope, signUp } from "./support/accounts";
import { call, errorOf } from "./support/http";
import { startTestServer, useTestServer } from "./support/server";
import { createWorkspace, sendBatch, upsert } from "./support/workspaces";

const server = useTestServer();

const arm = (faults: object) => call(server.origin, "POST", "/__test/faults", { body: faults });

describe("forced faults", () => {
  it("expires access tokens on demand; the refresh token still renews them", async () => {
    const account = await signUp(server.origin);
    expect((await call(server.origin, "GET", "/v1/me", { token: account.accessToken })).status).toBe(200);
    expect((await call(server.origin, "POST", "/__test/expire-access", { body: { email: account.email } })).status).toBe(204);
    expect(errorOf(await call(server.origin, "GET", "/v1/me", { token: account.accessToken }))).toMatchObject({ status: 401, code: "TOKEN_EXPIRED" });
    const refreshed = await call(server.origin, "POST", "/v1/auth/refresh", { body: { refreshToken: account.refreshToken, deviceId: account.device.deviceId } });
    expect((await call(server.origin, "GET", "/v1/me", { token: refreshed.body.tokens.accessToken })).status).toBe(200);
  });

  it("refuses exactly the next refresh", async () => {
    const account = await signUp(server.origin);
    const refresh = () => call(server.origin, "POST", "/v1/auth/refresh", { body: { refreshToken: account.refreshToken, deviceId: account.device.deviceId } });
    await arm({ refuseNextRefresh: true });
    expect(errorOf(await refresh())).toMatchObject({ status: 401, code: "INVALID_REFRESH_TOKEN" });
    expect((await refresh()).status).toBe(200);
  });

  it("answers server errors for as many matching requests as asked", async () => {
    const account = await signUp(server.origin);
    await arm({ fail: { count: 2, status: 502, pathPrefix: "/v1/me" } });
    const statuses = [];
    for (let i = 0; i < 2; i++) {
      expect((await call(server.origin, "GET", "/v1/workspaces", { token: account.accessToken })).status).toBe(200);
      const reply = await call(server.origin, "GET", "/v1/me", { token: account.accessToken });
      expect(reply.headers.get("access-control-allow-origin")).toBe("*");
      statuses.push(errorOf(reply));
    }
    expect(statuses).toEqual([{ status: 502, code: "SERVER_ERROR" }, { status: 502, code: "SERVER_ERROR" }]);
    expect((await call(server.origin, "GET", "/v1/me", { token: account.accessToken })).status).toBe(200);
  });

  it("refuses with the status, code and message asked, only for the method asked", async () => {
    const account = await signUp(server.origin);
    const workspaceId = await createWorkspace(server.origin, account, fakeEnvelope());
    const items = `/v1/workspaces/${workspaceId}/items`;
    await arm({ fail: { count: 1, method: "POST", status: 422, code: "BATCH_REFUSED", message: "This batch is refused.", pathPrefix: items } });
    expect((await call(server.origin, "GET", `${items}?since=0`, { token: account.accessToken })).status).toBe(200);
    const refused = await call(server.origin, "POST", `${items}/batch`, { token: account.accessToken, body: { ops: [upsert("collection", null)] } });
    expect([refused.status, refused.body.error]).toEqual([422, { code: "BATCH_REFUSED", message: "This batch is refused." }]);
    expect((await call(server.origin, "POST", `${items}/batch`, { token: account.accessToken, body: { ops: [upsert("collection", null)] } })).status).toBe(200);
    expect(errorOf(await arm({ fail: { status: 302 } }))).toMatchObject({ status: 400, code: "VALIDATION_ERROR" });
  });

  it("drops a connection without an answer, and holds one back before answering", async () => {
    const account = await signUp(server.origin);
    await arm({ drop: { count: 1 } });
    await expect(call(server.origin, "GET", "/v1/me", { token: account.accessToken })).rejects.toThrow(TypeError);
    await arm({ delay: { ms: 20, count: 1 } });
    expect((await call(server.origin, "GET", "/v1/me", { token: account.accessToken })).status).toBe(200);
    expect((await call(server.origin, "DELETE", "/__test/faults")).status).toBe(204);
  });

  it("alters a stored envelope so that clients pull the damaged copy", async () => {
    const account = await signUp(server.origin);
    const name = fakeEnvelope();
    const workspaceId = await createWorkspace(server.origin, account, name);
    const collection = upsert("collection", null);
    await sendBatch(server.origin, account, workspaceId, [collection]);
    expect((await call(server.origin, "POST", "/__test/tamper", { body: { workspaceId, itemId: collection.id } })).status).toBe(204);
    expect((await call(server.origin, "POST", "/__test/tamper", { body: { workspaceId } })).status).toBe(204);

    const changes = await call(server.origin, "GET", `/v1/workspaces/${workspaceId}/items?since=1`, { token: account.accessToken });
    const [item] = changes.body.items;
    expect(item).toMatchObject({ id: collection.id, version: 1, seq: 2, payload: { nonce: collection.payload.nonce } });
    expect(item.payload.data).not.toBe(collection.payload.data);
    expect(item.payload.data.length).toBe(collection.payload.data.length);
    const workspace = await call(server.origin, "GET", `/v1/workspaces/${workspaceId}`, { token: account.accessToken });
    expect(workspace.body.name.data).not.toBe(name.data);
  });

  it("offers no hooks unless started in test mode", async () => {
    const plain = await startTestServer({ testMode: false });
    try {
      for (const [method, path] of [["GET", "/__test/mail?to=a@b.co"], ["POST", "/__test/faults"], ["GET", "/__test/totp?email=a@b.co"]] as const) {
        expect(errorOf(await call(plain.origin, method, path, { body: method === "POST" ? { refuseNextRefresh: true } : undefined }))).toMatchObject({ status: 404 });
      }
    } finally {
      await plain.close();
    }
  });
});

describe("cross-origin calls", () => {
  it("answers preflights for every method and header the client sends", async () => {
    const reply = await fetch(`${server.origin}/v1/me`, {
      method: "OPTIONS",
      headers: { origin: "velorn-app://localhost", "access-control-request-method": "DELETE", "access-control-request-headers": "authorization, content-type" },
    });
    expect(reply.status).toBe(204);
    expect(reply.headers.get("access-control-allow-origin")).toBe("*");
    expect(reply.headers.get("access-control-allow-methods")).toContain("DELETE");
    expect(reply.headers.get("access-control-allow-headers")).toContain("authorization");
  });

  it.each([
    ["reads the mail sink", "GET", "/__test/mail?to=a@b.co", 200],
    ["reads an authenticator secret", "GET", "/__test/totp?email=a@b.co", 404],
    ["preflights a fault", "OPTIONS", "/__test/faults", 204],
  ])("gives a web page no access when it %s through the test hooks", async (_case, method, path, status) => {
    const headers: Record<string, string> = { origin: "https://any-page.example" };
    if (method === "OPTIONS") Object.assign(headers, { "access-control-request-method": "POST", "access-control-request-headers": "content-type" });
    const reply = await fetch(`${server.origin}${path}`, { method, headers });
    expect(reply.status).toBe(status);
    const cors = [...reply.headers.keys()].filter((name) => name.startsWith("access-control-"));
    expect(cors).toEqual([]);
  });

  it.each([
    ["an unknown path", "GET", "/v1/nothing-here", undefined, 404],
    ["a missing token", "GET", "/v1/me", undefined, 401],
    ["an invalid body", "POST", "/v1/auth/login", JSON.stringify({ email: "no" }), 400],
    ["a body that is not JSON", "POST", "/v1/auth/signup", "{", 400],
  ])("puts the origin header on the error reply to %s", async (_case, method, path, body, status) => {
    const reply = await fetch(`${server.origin}${path}`, { method, headers: { "content-type": "application/json", origin: "velorn-app://localhost" }, body });
    expect(reply.status).toBe(status);
    expect(reply.headers.get("access-control-allow-origin")).toBe("*");
    const { error } = (await reply.json()) as { error: { code: string; message: string } };
    expect(typeof error.code).toBe("string");
    expect(error.message.length).toBeGreaterThan(0);
  });
});
