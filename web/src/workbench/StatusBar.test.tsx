import { fireEvent, screen, waitFor, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ApiError } from "../api/api-error";
import { workbenchHarness } from "../request-editor/testing/workbench-harness";
import { getCurrentDocument } from "../editor/editor-document";
import { tabActions, tabsStore, type TabDocument } from "../workspace/tabs-store";
import { StatusBar } from "./StatusBar";

const name = (payload: unknown) => (payload as { name?: string } | null | undefined)?.name;

/** A workspace whose next batch, holding two renames, the server refuses for good. */
async function refused() {
  const harness = await workbenchHarness();
  const { engine, api } = harness;
  const collection = engine.createCollection("Shop API");
  const other = engine.createCollection("Billing");
  const third = engine.createCollection("Third");
  await waitFor(() => expect(engine.hasAnyPendingChanges()).toBe(false));
  harness.mount(<StatusBar />);
  const refusal = () => new ApiError(400, "VALIDATION_ERROR", "Duplicate ids in batch");
  // Both renames wait in one batch behind a third edit on its way.
  api.answerBatches((ops) => api.apply(ops), refusal(), refusal());
  const release = api.holdNextBatch();
  engine.rename(third.id, "Third, renamed");
  engine.rename(collection.id, "Renamed here");
  engine.rename(other.id, "Also renamed");
  release();
  await screen.findByTestId("sync-refused");
  return { ...harness, collection, other };
}

describe("a batch the server refused for good", () => {
  it("shows the server's message and how many changes, and Retry sends it again", async () => {
    const { api } = await refused();
    expect(screen.getByTestId("sync-refused").textContent).toBe("Duplicate ids in batch 2 changes couldn't be saved.");
    const sends = api.sentBatches.length;
    fireEvent.click(screen.getByTestId("sync-refused-retry"));
    await waitFor(() => expect(api.sentBatches.length).toBe(sends + 1));
    await screen.findByTestId("sync-refused");
  });

  it("discards the changes only after the confirmation, and shows the server's state again", async () => {
    const { engine, api, collection, other } = await refused();
    fireEvent.click(screen.getByTestId("sync-refused-discard"));
    const dialog = await screen.findByTestId("sync-refused-discard-confirm");
    expect(dialog.textContent).toContain("These changes will be undone on this device.");
    fireEvent.click(within(dialog).getByTestId("sync-refused-discard-confirm-cancel"));
    expect(name(engine.get(collection.id)?.payload)).toBe("Renamed here");

    fireEvent.click(screen.getByTestId("sync-refused-discard"));
    fireEvent.click(await screen.findByTestId("sync-refused-discard-confirm-confirm"));
    await waitFor(() => expect(screen.getByTestId("statusbar-sync").dataset.status).toBe("idle"));
    expect(screen.getByTestId("statusbar-sync").textContent).toContain("Synced");
    expect([name(engine.get(collection.id)?.payload), name(engine.get(other.id)?.payload)]).toEqual(["Shop API", "Billing"]);
    expect(engine.hasAnyPendingChanges()).toBe(false);
    expect(name(engine.decodeDto(api.stored.get(collection.id)!).payload)).toBe("Shop API");
  });

  it("gives the tabs the server's version back too, keeping an edit that was not saved", async () => {
    const { engine, collection, other } = await refused();
    // Saved from its tab, the collection's document holds what was sent; the other's was typed since.
    tabActions.setDraft(collection.id, engine.get(collection.id)!.payload!);
    tabActions.setDraft(other.id, { ...engine.get(other.id)!.payload!, name: "Typed since" } as TabDocument);
    fireEvent.click(screen.getByTestId("sync-refused-discard"));
    fireEvent.click(await screen.findByTestId("sync-refused-discard-confirm-confirm"));
    await waitFor(() => expect(screen.getByTestId("statusbar-sync").dataset.status).toBe("idle"));
    expect(tabsStore.getState().drafts[collection.id]).toBeUndefined();
    expect(name(getCurrentDocument(engine, collection.id))).toBe("Shop API");
    expect(name(tabsStore.getState().drafts[other.id])).toBe("Typed since");
  });
});
