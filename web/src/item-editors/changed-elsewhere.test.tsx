// An item edited here while a teammate's save of it reaches the server first: nothing the user does
// short of choosing may write over the teammate's version.
import { act, fireEvent, screen } from "@testing-library/react";
import type { MemberDto, RequestPayload } from "@velorn/shared";
import { describe, expect, it } from "vitest";
import { TabsBar } from "../request-editor/tabs/TabsBar";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../request-editor/testing/workbench-harness";
import { keepConflict } from "../workspace/kept-sync-events";
import { readableEnvelope, readablePayload } from "../sync/testing/readable-payloads";
import { tabActions } from "../workspace/tabs-store";

const BEA = "0190aaaa-0000-7000-8000-0000000000be";
const bea: MemberDto = { userId: BEA, name: "Bea Beta", email: "bea@example.com", role: "editor", status: "active", joinedAt: "2026-01-01T00:00:00.000Z", publicKey: null };
const BASE = "https://shop.test/orders";
const MINE = `${BASE}?a=1`;
const THEIRS = `${BASE}?b=1`;

const storedUrl = (api: { stored: Map<string, { payload: { data: string } | null }> }, id: string) =>
  (readablePayload(null, api.stored.get(id)!.payload!) as RequestPayload).url;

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
});
