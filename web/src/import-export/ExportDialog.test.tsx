import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { ExportTarget } from "../settings/dialogs-store";
import { beforeEach, describe, expect, it } from "vitest";
import { dialogActions } from "../settings/dialogs-store";
import { mountDialogs } from "./testing/dialog-fixture";

const byId = (testId: string) => screen.getByTestId(testId);
const type = (testId: string, value: string) => fireEvent.change(byId(testId), { target: { value } });
const toasts = () => screen.queryAllByTestId("toast").map((toast) => ({ text: toast.textContent, tone: toast.getAttribute("data-tone") }));
const chooseFormat = (format: "postman" | "native") => fireEvent.click(byId(`export-format-${format}`));

/** A workspace holding the collection "Shop API" with one request, and what the dialogs need around it. */
async function withCollection(options: Parameters<typeof mountDialogs>[0] = {}) {
  const fixture = await mountDialogs(options);
  let collectionId = "";
  await act(async () => {
    const collection = fixture.engine.createCollection("Shop API");
    fixture.engine.createRequest(collection.id, { name: "List orders", url: "{{baseUrl}}/orders" });
    collectionId = collection.id;
  });
  return { ...fixture, collectionId };
}

const open = (target: ExportTarget) => act(() => dialogActions.openExport(target));

beforeEach(() => dialogActions.close());

describe("the export dialog", () => {
  it("offers Postman first for a collection and saves a Postman document under the collection's name", async () => {
    const { collectionId, saved } = await withCollection();
    open({ kind: "collection", itemId: collectionId });
    expect(byId("export-dialog").querySelector(".vn-dialog__title")?.textContent).toBe("Export collection");
    expect(byId("export-dialog").textContent).toContain("Shop API");
    expect(byId("export-format-postman").getAttribute("data-state")).toBe("checked");
    expect(byId("export-format-note").textContent).toBe("Opens in Postman. Scripts are converted to pm.*. Secret values are included as they are.");
    expect(byId("export-unencrypted-note").textContent).toBe("The file isn’t encrypted: anyone who has it can read its URLs, headers and variables.");
    expect(screen.queryByTestId("export-encrypt")).toBeNull();

    fireEvent.click(byId("export-submit"));
    await waitFor(() => expect(screen.queryByTestId("export-dialog")).toBeNull());
    expect(saved.map((file) => file.name)).toEqual(["Shop API.postman_collection.json"]);
    const document = JSON.parse(saved[0]!.contents);
    expect(document.info).toMatchObject({ _postman_id: collectionId, name: "Shop API" });
    expect(document.item.map((item: { name: string }) => item.name)).toEqual(["List orders"]);
    expect(toasts()).toEqual([{ text: "Exported", tone: "success" }]);
  });

  it.each([
    { case: "a 7-character passphrase", passphrase: "short12", confirmation: "different", error: "Use at least 8 characters." },
    { case: "two different passphrases", passphrase: "long enough", confirmation: "long enougH", error: "The passphrases don’t match." },
  ])("refuses to seal with $case and saves nothing", async ({ passphrase, confirmation, error }) => {
    const { collectionId, saved } = await withCollection();
    open({ kind: "collection", itemId: collectionId });
    chooseFormat("native");
    expect(byId("export-format-note").textContent).toBe("Everything, exactly as it is here, for importing into Velorn.");
    fireEvent.click(byId("export-encrypt"));
    expect(screen.queryByTestId("export-unencrypted-note")).toBeNull();
    expect(byId("export-dialog").textContent).toContain("Needed to import the file. It isn’t stored anywhere and can’t be recovered.");
    type("export-passphrase", passphrase);
    type("export-passphrase-confirm", confirmation);
    fireEvent.click(byId("export-submit"));
    expect(byId("export-error").textContent).toBe(error);
    await act(async () => undefined);
    expect(saved).toEqual([]);
    expect(screen.queryByTestId("export-dialog")).not.toBeNull();
  });

  it("exports a workspace in the own format only", async () => {
    const { saved } = await withCollection();
    open({ kind: "workspace" });
    expect(byId("export-dialog").querySelector(".vn-dialog__title")?.textContent).toBe("Export workspace");
    expect(screen.queryByTestId("export-format-postman")).toBeNull();
    expect(byId("export-encrypt")).toBeTruthy();
    fireEvent.click(byId("export-submit"));
    await waitFor(() => expect(saved).toHaveLength(1));
    const file = JSON.parse(saved[0]!.contents);
    expect(file).toMatchObject({ format: "velorn", version: 1, scope: "workspace", appVersion: "9.8.7" });
    expect(file.items.map((item: { type: string }) => item.type)).toEqual(["collection", "request"]);
    expect(saved[0]!.name.endsWith(".velorn.json")).toBe(true);
  });

  it("stays open without a word when the save dialog is cancelled", async () => {
    const cancelled = await withCollection({ saveAnswer: false });
    open({ kind: "collection", itemId: cancelled.collectionId });
    fireEvent.click(byId("export-submit"));
    await waitFor(() => expect((byId("export-submit") as HTMLButtonElement).disabled).toBe(false));
    expect(screen.queryByTestId("export-error")).toBeNull();
    expect(toasts()).toEqual([]);
    expect(screen.queryByTestId("export-dialog")).not.toBeNull();
  });

  it("shows the save command's failure in its banner and stays open", async () => {
    const { collectionId } = await withCollection({ saveAnswer: "File is too large" });
    open({ kind: "collection", itemId: collectionId });
    fireEvent.click(byId("export-submit"));
    await waitFor(() => expect(byId("export-error").textContent).toBe("File is too large"));
    expect((byId("export-submit") as HTMLButtonElement).disabled).toBe(false);
  });

  it("starts over for each new target", async () => {
    const { collectionId } = await withCollection();
    open({ kind: "collection", itemId: collectionId });
    chooseFormat("native");
    fireEvent.click(byId("export-encrypt"));
    type("export-passphrase", "short");
    fireEvent.click(byId("export-submit"));
    expect(screen.queryByTestId("export-error")).not.toBeNull();
    open({ kind: "collection", itemId: collectionId });
    expect(byId("export-format-postman").getAttribute("data-state")).toBe("checked");
    expect(screen.queryByTestId("export-error")).toBeNull();
    expect(screen.queryByTestId("export-passphrase")).toBeNull();
  });

  it("says how many items that cannot be decrypted were left out", async () => {
    const { engine, api, collectionId, saved } = await withCollection();
    // Two items another member added whose envelopes this device cannot open.
    const unreadable = { v: 0 as const, data: "not an envelope" };
    api.apply([
      { op: "upsert", id: "0190dddd-0000-7000-8000-000000000002", type: "folder", parentId: collectionId, sortKey: "b0", payload: unreadable, baseVersion: 0 },
      { op: "upsert", id: "0190dddd-0000-7000-8000-000000000003", type: "request", parentId: collectionId, sortKey: "b1", payload: unreadable, baseVersion: 0 },
    ]);
    await act(() => engine.pull());
    expect([...engine.getSnapshot().items.values()].filter((item) => item.decodeError !== undefined)).toHaveLength(2);
    open({ kind: "collection", itemId: collectionId });
    chooseFormat("native");
    fireEvent.click(byId("export-submit"));
    await waitFor(() => expect(toasts()).toEqual([{ text: "Exported (2 items that can’t be decrypted left out)", tone: "warning" }]));
    expect(JSON.parse(saved[0]!.contents).items.map((item: { type: string }) => item.type)).toEqual(["collection", "request"]);
  });
});
