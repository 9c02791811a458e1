// A collection an older app sealed in the unbound form: the window of a user who may edit seals it
// again, bound to its version and parent, so the server holds a state no unbound envelope stands for.
import { newEntityId, openItemPayload, payloadSchemas, sealItemPayload } from "@velorn/shared";
import { afterAll, describe, expect, it } from "vitest";
import { waitFor } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { openSeededWorkbench, type SeededWorkbench } from "../harness/seeded-workbench.ts";

const server = useDevServer();
const id = newEntityId();
let workbench: SeededWorkbench | undefined;

afterAll(async () => {
  await workbench?.close();
});

describe("an item sealed in the unbound form", () => {
  it("is sealed again, bound and unchanged, by the window of a user who may edit", async () => {
    workbench = await openSeededWorkbench(server, {
      seed: async ({ api, workspaceId, keyRing }) => {
        const payload = sealItemPayload({ workspaceId, itemId: id, type: "collection", keyRing }, { name: "Old collection" });
        await api.items.batch(workspaceId, [{ op: "upsert", id, type: "collection", parentId: null, sortKey: "a0", payload, baseVersion: 0 }]);
      },
    });
    const { api, workspaceId, keyRing } = workbench.account;
    await workbench.app.waitForPage(`document.querySelector('[data-testid="tree-collection-${id}"]')?.textContent.includes("Old collection")`, 30_000);
    const resealed = await waitFor("the collection sealed again", async () => {
      const item = (await api.items.changes(workspaceId, 0, 100)).items.find((each) => each.id === id);
      return item && item.version === 2 ? item : undefined;
    });
    const state = { version: 2, parentId: null };
    expect(openItemPayload({ workspaceId, itemId: id, type: "collection", keyRing, state }, resealed.payload!, payloadSchemas.collection)).toMatchObject({
      name: "Old collection",
    });
  });
});
