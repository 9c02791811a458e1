// An item edited here while a teammate's save of it reaches the server first: nothing the user does
// short of choosing may write over the teammate's version.
import { act, fireEvent, screen } from "@testing-library/react";
import type { MemberDto, RequestPayload } from "@velorn/shared";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { TabsBar } from "../request-editor/tabs/TabsBar";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../request-editor/testing/workbench-harness";
import { keepConflict, noticeChangeUnderEdit } from "../workspace/kept-sync-events";
import { readableEnvelope, readablePayload } from "../sync/testing/readable-payloads";
import { installLocalStoreServices } from "../test/page-services";
import { tabActions } from "../workspace/tabs-store";

// The user's side of a conflict is kept with the unsaved documents, in the page's local store.
let services: ReturnType<typeof installLocalStoreServices>;
beforeEach(() => {
  services = installLocalStoreServices();
});
afterEach(() => services.close());

const BEA = "0190aaaa-0000-7000-8000-0000000000be";
const bea: MemberDto = { userId: BEA, name: "Bea Beta", email: "bea@example.com", role: "editor", status: "active", joinedAt: "2026-01-01T00:00:00.000Z", publicKey: null };
const BASE = "https://shop.test/orders";
const MINE = `${BASE}?a=1`;
const THEIRS = `${BASE}?b=1`;

const storedUrl = (api: { stored: Map<string, { payload: { data: string } | null }> }, id: string) =>
  (readablePayload(null, api.stored.get(id)!.payload!) as RequestPayload).url;

/** B's save of the request on the server, changing `fields` of what it holds there. */
function theirSave(api: Awaited<ReturnType<typeof workbenchHarness>>["api"], id: string, fields: Partial<RequestPayload>) {
  const stored = api.stored.get(id)!;
  const payload = readableEnvelope({ ...readablePayload(null, stored.payload!), ...fields });
  api.apply([{ op: "upsert", id, type: "request", parentId: stored.parentId, sortKey: stored.sortKey, payload, baseVersion: stored.version }], BEA);
}

const storedRequest = (api: { stored: Map<string, { payload: { data: string } | null }> }, id: string) =>
  readablePayload(null, api.stored.get(id)!.payload!) as RequestPayload;

/** The request List orders open in its tab, with the app hearing of pulls and conflicts as it does; in a folder Archive when asked. */
async function openRequest({ inFolder = false } = {}) {
  const harness = await workbenchHarness({
    members: [bea],
    events: {
      pulled: (item) => noticeChangeUnderEdit(USER_ID, WORKSPACE_ID, item),
      keepConflict: (event) => keepConflict(USER_ID, WORKSPACE_ID, event),
    },
  });
  const { engine } = harness;
  const collection = engine.createCollection("Shop");
  const folder = inFolder ? engine.createFolder(collection.id, "Archive")! : undefined;
  const request = engine.createRequest((folder ?? collection).id, { name: "List orders", url: BASE });
  await engine.flush();
  tabActions.open(USER_ID, WORKSPACE_ID, request.id);
  harness.mount(<TabsBar />);
  return { ...harness, request, folder };
}

/** A types ?a=1 without saving; B saves ?b=1; A saves and is told of the conflict. */
async function changedWhileEdited(members: MemberDto[] = []) {
  const harness = await workbenchHarness({ members });
  const { engine, api } = harness;
  engine.onConflict((event) => keepConflict(USER_ID, WORKSPACE_ID, event));
  const request = engine.createRequest(engine.createCollection("Shop").id, { name: "List orders", url: BASE });
  await engine.flush();
  tabActions.open(USER_ID, WORKSPACE_ID, request.id);
  harness.mount(<TabsBar />);
  fireEvent.change(screen.getByTestId("request-url"), { target: { value: MINE } });
  const stored = api.stored.get(request.id)!;
  const payload = readableEnvelope({ ...readablePayload(null, stored.payload!), url: THEIRS });
  api.apply([{ op: "upsert", id: request.id, type: "request", parentId: stored.parentId, sortKey: stored.sortKey, payload, baseVersion: stored.version }], BEA);
  fireEvent.keyDown(window, { key: "s", ctrlKey: true });
  await act(() => engine.flush());
  await screen.findByTestId("request-conflict");
  return { ...harness, request };
}

describe("an item changed elsewhere while edited here", { timeout: 60_000 }, () => {
  it("refuses a second save while the bar shows, leaving the teammate's version on the server, and Use theirs then shows it", async () => {
    const { engine, api, request } = await changedWhileEdited();
    const sent = api.sentBatches.length;

    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    await act(() => engine.flush());
    expect(screen.getByTestId("toast").textContent).toContain("Not saved: someone else changed it. Choose Keep mine");
    expect(api.sentBatches.length).toBe(sent);
    expect(storedUrl(api, request.id)).toBe(THEIRS);
    expect(screen.getByTestId("request-conflict")).toBeTruthy();
    expect((screen.getByTestId("request-url") as HTMLInputElement).value).toBe(MINE);

    fireEvent.click(screen.getByTestId("conflict-use-theirs"));
    expect((screen.getByTestId("request-url") as HTMLInputElement).value).toBe(THEIRS);
    expect(screen.queryByTestId("request-conflict")).toBeNull();
  });

  it("writes the user's version only when they choose Keep mine", async () => {
    const { engine, api, request } = await changedWhileEdited();
    fireEvent.click(screen.getByTestId("conflict-keep-mine"));
    await act(() => engine.flush());
    expect(storedUrl(api, request.id)).toBe(MINE);
    expect(screen.queryByTestId("request-conflict")).toBeNull();
  });

  it.each([
    { members: [bea], who: " by Bea Beta" },
    // Removed since, or not yet listed: the record still says when.
    { members: [], who: "" },
  ])("says who made the version on the server and when: '$who'", async ({ members, who }) => {
    const { api, request } = await changedWhileEdited(members);
    const when = new Date(api.stored.get(request.id)!.updatedAt).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
    expect(screen.getByTestId("request-conflict").textContent).toContain(`This request was changed by someone else. Saved${who} on ${when}.`);
  });

  it("tells at once of a change pulled under an unsaved edit, and Keep mine puts the user's field on the teammate's version", async () => {
    const { engine, api, request } = await openRequest();
    fireEvent.change(screen.getByTestId("request-url"), { target: { value: MINE } });
    theirSave(api, request.id, { name: "Orders by Bea" });
    await act(() => engine.pull());

    expect(screen.getByTestId("request-conflict").textContent).toContain("This request was changed by someone else. Saved by Bea Beta on ");
    expect(screen.getByTestId(`tab-${request.id}`).dataset.dirty).toBe("true");
    fireEvent.click(screen.getByTestId("conflict-keep-mine"));
    await act(() => engine.flush());
    expect(storedRequest(api, request.id)).toMatchObject({ name: "Orders by Bea", url: MINE });
    expect(screen.queryByTestId("request-conflict")).toBeNull();
    expect((screen.getByTestId("request-url") as HTMLInputElement).value).toBe(MINE);
    expect(screen.getByTestId("request-name").textContent).toBe("Orders by Bea");
  });

  it("names the folder whose delete took the request under an unsaved edit, with who deleted it and when", async () => {
    const { engine, api, request, folder } = await openRequest({ inFolder: true });
    fireEvent.change(screen.getByTestId("request-url"), { target: { value: MINE } });
    // As the server leaves what went with the folder: stamped with the folder's delete.
    api.apply([folder!, request].map((each) => ({ op: "delete" as const, id: each.id, baseVersion: api.stored.get(each.id)!.version })), BEA);
    await act(() => engine.pull());

    const when = new Date(api.stored.get(request.id)!.updatedAt).toLocaleString(undefined, { dateStyle: "medium", timeStyle: "short" });
    expect(screen.getByTestId("conflict-deleted").textContent).toContain(`This request was deleted by someone else. Deleted with the folder “Archive” by Bea Beta on ${when}.`);
    expect((screen.getByTestId("request-url") as HTMLInputElement).value).toBe(MINE);
  });

  it("tells nothing when a pull brings the state the edit started from, or the user's own save back", async () => {
    const { engine, api, request } = await openRequest();
    fireEvent.change(screen.getByTestId("request-url"), { target: { value: MINE } });
    await act(() => engine.pull());
    expect(screen.queryByTestId("request-conflict")).toBeNull();
    fireEvent.keyDown(window, { key: "s", ctrlKey: true });
    fireEvent.change(screen.getByTestId("request-url"), { target: { value: `${MINE}&more` } });
    await act(() => engine.flush());
    await act(() => engine.pull());
    expect(screen.queryByTestId("request-conflict")).toBeNull();
    expect(storedUrl(api, request.id)).toBe(MINE);
  });

  it("marks a rename refused as a conflict unsaved, refuses Save until the user chooses, and Keep mine keeps the teammate's URL", async () => {
    const { engine, api, request } = await openRequest();
    theirSave(api, request.id, { url: THEIRS });
    fireEvent.click(screen.getByTestId("request-name"));
    fireEvent.change(screen.getByTestId("request-name-input"), { target: { value: "Orders by Ann" } });
    fireEvent.keyDown(screen.getByTestId("request-name-input"), { key: "Enter" });
    await act(() => engine.flush());
    await screen.findByTestId("request-conflict");

    expect(screen.getByTestId(`tab-${request.id}`).dataset.dirty).toBe("true");
    expect((screen.getByTestId("request-save") as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(screen.getByTestId("request-save"));
    expect(screen.getByTestId("toast").textContent).toContain("Not saved: someone else changed it. Choose Keep mine");
    fireEvent.click(screen.getByTestId("conflict-keep-mine"));
    await act(() => engine.flush());
    expect(storedRequest(api, request.id)).toMatchObject({ name: "Orders by Ann", url: THEIRS });
  });
});
