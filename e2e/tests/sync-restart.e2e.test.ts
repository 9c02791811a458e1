import { base64Codec, cryptoLib, newEntityId, sealWorkspaceMeta } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { randomBytes } from "node:crypto";
import path from "node:path";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { ITEM_PAGE_ROWS } from "../../web/src/platform/sqlite-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { createInstallation, serverHook, signUpThrough } from "../../web/src/test/dev-server.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { bundleForPage, runInPage } from "../harness/page-bundle.ts";
import { storedRequestPayload } from "../harness/stored-items.ts";
import type { SyncPageConfig } from "../harness/sync-page.ts";

const server = useDevServer();
let pageModule: string;
let app: RunningApp | undefined;

beforeAll(async () => {
  await readyCrypto();
  pageModule = await bundleForPage(path.resolve(import.meta.dirname, "../harness/sync-page.ts"));
});

afterEach(async () => {
  await app?.close();
  app = undefined;
});

/** Runs page-side text with `sync` (the page's harness) and `input`; answers its value or throws the page's error. */
async function inPage<T>(running: RunningApp, input: unknown, body: string): Promise<T> {
  const answer = await running.session.executeAsync<{ ok: true; value: T } | { ok: false; error: string }>(
    `const [input, done] = arguments;
     const sync = window.e2eSync;
     (async () => { ${body} })().then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`,
    [input],
  );
  if (!answer.ok) throw new Error(answer.error);
  return answer.value;
}

/**
 * A user with a workspace Shop, made straight against the server, the sync page's sign-in for it, and
 * a loaded engine of another device of theirs to fill it.
 */
async function seededWorkspace() {
  const node = createInstallation(server);
  const { identity, signedIn } = await signUpThrough(server, node);
  const userId = signedIn.user.id;
  const workspaceId = newEntityId();
  const workspaceKey = cryptoLib().crypto_aead_xchacha20poly1305_ietf_keygen();
  const keyRing = new MapKeyRing().set(workspaceId, 1, workspaceKey);
  await node.api.workspaces.create({
    id: workspaceId,
    name: sealWorkspaceMeta(workspaceId, keyRing, { schemaVersion: 1, name: "Shop", description: "" }),
    keyGrant: { keyVersion: 1, sealedKey: base64Codec.encode(randomBytes(80)) },
  });
  const seed = new WorkspaceSyncEngine({ workspaceId, userId, api: node.api, keyRing, persistence: createMemoryPersistence() });
  await seed.load();
  const config: SyncPageConfig = { origin: server.origin, email: identity.email, password: identity.password, userId, workspaceId, workspaceKey: base64Codec.encode(workspaceKey) };
  return { node, config, workspaceId, keyRing, seed };
}

describe("the sync engine in the real window", () => {
  it("sends the edits left in the outbox by a window killed while offline once the app starts again", async () => {
    const { node, config, workspaceId, keyRing, seed } = await seededWorkspace();
    const collection = seed.createCollection("Orders API");
    const request = seed.createRequest(collection.id, { name: "List orders" });
    await seed.flush();
    seed.dispose();

    app = await launchApp();
    await runInPage(app, pageModule);
    await inPage(app, config, "await sync.start(input);");
    await serverHook(server, "POST", "/__test/faults", { drop: { count: 10_000, pathPrefix: `/v1/workspaces/${workspaceId}/items` } });
    const createdId = await inPage<string>(
      app,
      { requestId: request.id, collectionId: collection.id },
      `const engine = sync.engine();
       engine.rename(input.requestId, "Renamed in the window");
       return engine.createRequest(input.collectionId, { name: "Made in the window", url: "https://shop.test/window" }).id;`,
    );
    await waitFor("the edits in the stored outbox", async () => ((await inPage<number>(app!, null, "return sync.storedOps();")) === 2 ? true : undefined));
    expect(await inPage<string>(app, null, "return sync.engine().getSnapshot().status;")).toBe("offline");

    // Killed outright: nothing gets the chance to write anything more.
    const pid = app.hostPid();
    if (pid === undefined) throw new Error("the driver runs no host process");
    process.kill(pid, "SIGKILL");
    await app.close();
    app = undefined;
    await serverHook(server, "DELETE", "/__test/faults");

    app = await launchApp();
    await runInPage(app, pageModule);
    await inPage(app, config, "await sync.start(input); await sync.engine().flush();");
    await waitFor("an empty outbox", async () => ((await inPage<number>(app!, null, "return sync.storedOps();")) === 0 ? true : undefined));

    const { items } = await node.api.items.changes(workspaceId, 0, 1000);
    const opened = (id: string) => storedRequestPayload(workspaceId, keyRing, items.find((each) => each.id === id)!);
    expect(opened(request.id).name).toBe("Renamed in the window");
    expect(opened(createdId)).toMatchObject({ name: "Made in the window", url: "https://shop.test/window" });
  });

  it("opens a workspace of more stored rows than one read answers whole after a restart, with the server out of reach", async () => {
    const { config, workspaceId, seed } = await seededWorkspace();
    const collection = seed.createCollection("Orders API");
    const requests = ITEM_PAGE_ROWS * 2 + 1;
    seed.editTogether(() => {
      for (let n = 0; n < requests; n++) seed.createRequest(collection.id, { name: `Request ${n}`, url: `https://shop.test/orders/${n}` });
    });
    await seed.flush();
    const expected = seed.orderedChildren(collection.id).map((item) => [item.id, (item.payload as { name: string }).name]);
    seed.dispose();
    const shown = `const engine = sync.engine();
       return { loaded: engine.getSnapshot().loaded, children: engine.orderedChildren(input).map((item) => [item.id, item.payload.name]) };`;

    app = await launchApp();
    await runInPage(app, pageModule);
    await inPage(app, config, "await sync.start(input); await sync.engine().settled();");
    await app.close();
    app = undefined;

    // Only what the device stored can show the workspace now.
    await serverHook(server, "POST", "/__test/faults", { drop: { count: 10_000, pathPrefix: `/v1/workspaces/${workspaceId}/items` } });
    try {
      app = await launchApp();
      await runInPage(app, pageModule);
      await inPage(app, config, "await sync.start(input);");
      expect(await inPage(app, collection.id, shown)).toEqual({ loaded: true, children: expected });
      expect(await inPage<string>(app, null, "return sync.engine().getSnapshot().status;")).toBe("offline");
    } finally {
      await serverHook(server, "DELETE", "/__test/faults");
    }
  });
});
