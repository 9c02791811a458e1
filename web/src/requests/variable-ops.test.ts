// @vitest-environment node
import type { VariableRow, VariableScope } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { openLocalStore } from "../platform/local-store";
import { settle } from "../sync/testing/engine-fixture";
import { environmentActions, environmentStore, globalsEnvId, globalsKvKey } from "../workspace/environment-store";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { sendWorkspace, USER, type SendWorkspace } from "./testing/send-workspace";
import { applyVariableOps, setVariableInScope } from "./variable-ops";
import { getServices } from "../api/services";

let page: SendWorkspace;

beforeAll(() => readyCrypto());
beforeEach(async () => {
  page = await sendWorkspace();
});
afterEach(() => page.close());

const row = (key: string, value: string, enabled = true, secret = false): VariableRow => ({ id: `v-${key}-${value}`, key, value, description: `about ${key}`, enabled, secret });
const pairs = (rows: readonly VariableRow[]) => rows.map((each) => [each.key, each.value, each.enabled]);
const rowsOf = (id: string) => (page.engine.get(id)!.payload as { variables: VariableRow[] }).variables;
const draftRows = (id: string) => (tabsStore.getState().drafts[id] as { variables: VariableRow[] } | undefined)?.variables;

/** A collection with a request, an active environment and globals, each holding `token` disabled then enabled. */
async function workspace() {
  const { engine } = page;
  const twins = [row("token", "off", false), row("token", "on")];
  const collection = engine.createItem("collection", null, { name: "Shop", variables: twins })!;
  const request = engine.createItem("request", collection.id, { name: "List" })!;
  const environment = engine.createItem("environment", null, { name: "Dev", variables: twins })!;
  environmentActions.setActive(environment.id);
  await environmentActions.saveGlobals(twins);
  await settle(engine);
  return { collection, request, environment };
}

describe("setVariableInScope", () => {
  it.each<[VariableScope, "collection" | "environment"]>([
    ["collection", "collection"],
    ["environment", "environment"],
  ])("writes the %s's first row of the key, enabled, and syncs it", async (scope, target) => {
    const items = await workspace();
    const id = items[target].id;
    const sentBefore = page.api.sentBatches.flat().filter((op) => op.id === id).length;

    expect(await setVariableInScope(page.engine, page.workspaceId, items.request.id, scope, "token", "new")).toBe(true);
    // The first row takes the value even though it was disabled; its id, description and the twin stay.
    expect(rowsOf(id)).toEqual([{ ...row("token", "off", false), value: "new", enabled: true }, row("token", "on")]);

    expect(await setVariableInScope(page.engine, page.workspaceId, items.request.id, scope, "added", "a")).toBe(true);
    expect(pairs(rowsOf(id)).at(-1)).toEqual(["added", "a", true]);
    expect(rowsOf(id).at(-1)).toMatchObject({ description: "", secret: false, id: expect.stringMatching(/^[0-9a-f-]{36}$/) });

    await settle(page.engine);
    expect(page.api.sentBatches.flat().filter((op) => op.id === id).length).toBeGreaterThan(sentBefore);
    // The globals were not touched.
    expect(pairs(environmentStore.getState().globals.variables)).toEqual([["token", "off", false], ["token", "on", true]]);
  });

  it("saves the globals to this device's encrypted store", async () => {
    const { request } = await workspace();
    expect(await setVariableInScope(page.engine, page.workspaceId, request.id, "global", "token", "g")).toBe(true);
    expect(pairs(environmentStore.getState().globals.variables)).toEqual([["token", "g", true], ["token", "on", true]]);
    const stored = await (await openLocalStore(USER, getServices().bridge)).kv.get(globalsKvKey(page.workspaceId));
    expect(pairs(JSON.parse(stored!) as VariableRow[])).toEqual([["token", "g", true], ["token", "on", true]]);
  });

  it("also changes the open unsaved documents of the item and of the globals", async () => {
    const { collection, request } = await workspace();
    tabActions.setDraft(collection.id, { ...(collection.payload as object), name: "Shop (edited)", variables: [row("mine", "m")] } as never);
    tabActions.setDraft(globalsEnvId(page.workspaceId), { schemaVersion: 1, name: "Globals", variables: [row("token", "draft")] });

    await setVariableInScope(page.engine, page.workspaceId, request.id, "collection", "token", "c");
    await setVariableInScope(page.engine, page.workspaceId, request.id, "global", "token", "g");

    expect(pairs(draftRows(collection.id)!)).toEqual([["mine", "m", true], ["token", "c", true]]);
    expect((tabsStore.getState().drafts[collection.id] as { name: string }).name).toBe("Shop (edited)");
    expect(pairs(draftRows(globalsEnvId(page.workspaceId))!)).toEqual([["token", "g", true]]);
  });

  it.each([
    ["no item for the collection", "collection", () => null],
    ["an item outside any collection", "collection", (ids: { request: string }) => ids.request],
    ["no active environment", "environment", (ids: { request: string }) => ids.request],
    ["the local scope, which lives for one send", "local", (ids: { request: string }) => ids.request],
  ] as const)("writes nothing for %s", async (_case, scope, itemOf) => {
    const { engine } = page;
    const loose = engine.createItem("environment", null, { name: "Unused", variables: [] })!;
    environmentActions.setActive(null);
    const request = { request: loose.id };
    const before = structuredClone([...engine.getSnapshot().items.values()].map((item) => item.payload));
    expect(await setVariableInScope(engine, page.workspaceId, itemOf(request), scope as VariableScope, "k", "v")).toBe(false);
    expect([...engine.getSnapshot().items.values()].map((item) => item.payload)).toEqual(before);
  });

  it("writes nothing to an active environment that was deleted", async () => {
    const { request, environment } = await workspace();
    page.engine.remove(environment.id);
    expect(await setVariableInScope(page.engine, page.workspaceId, request.id, "environment", "token", "x")).toBe(false);
  });
});

describe("applyVariableOps for scripts", () => {
  it("sets the enabled row of the key before a disabled one, and unsets every row of it", () => {
    const rows = [row("token", "off", false), row("token", "on"), row("other", "o")];
    expect(pairs(applyVariableOps(rows, [{ op: "set", key: "token", value: "s" }]))).toEqual([["token", "off", false], ["token", "s", true], ["other", "o", true]]);
    expect(pairs(applyVariableOps([row("token", "off", false)], [{ op: "set", key: "token", value: "s" }]))).toEqual([["token", "s", true]]);
    expect(pairs(applyVariableOps(rows, [{ op: "unset", key: "token" }, { op: "set", key: "new", value: "n" }]))).toEqual([["other", "o", true], ["new", "n", true]]);
  });
});
