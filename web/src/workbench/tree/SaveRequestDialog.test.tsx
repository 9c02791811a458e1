import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { fileRowKey, type RequestPayload, type WorkspaceItem } from "@velorn/shared";
import { describe, expect, it, vi } from "vitest";
import { installDeviceFiles } from "../../request-editor/testing/device-files";
import { USER_ID, WORKSPACE_ID, workbenchHarness } from "../../request-editor/testing/workbench-harness";
import { eventually } from "../../test/wait-bound";
import { responseStateStore, setResponseState } from "../../requests/response-state";
import { dialogActions, dialogsStore } from "../../settings/dialogs-store";
import { tabActions, tabsStore } from "../../workspace/tabs-store";
import { SaveRequestDialog } from "./SaveRequestDialog";

/** A workspace with Shop / Orders, and the save dialog mounted. */
async function mountDialog() {
  const harness = await workbenchHarness();
  const { engine } = harness;
  const shop = engine.createCollection("Shop");
  const orders = engine.createFolder(shop.id, "Orders")!;
  harness.mount(<SaveRequestDialog />);
  return { ...harness, shop, orders };
}

const requestsUnder = (items: ReadonlyMap<string, WorkspaceItem>, parentId: string) =>
  [...items.values()].filter((item) => item.type === "request" && item.parentId === parentId && !item.deleted);
const tabs = () => tabsStore.getState().byWorkspace[WORKSPACE_ID]!;
const nameField = () => screen.getByTestId("save-request-name") as HTMLInputElement;
const submit = () => screen.getByTestId("save-request-submit") as HTMLButtonElement;
const toastTexts = () => screen.queryAllByTestId("toast").map((toast) => toast.textContent);
const done = { status: "done" as const, receivedAt: 1, result: { ok: false as const, error: { kind: "other" as const, message: "x" } }, scripts: { tests: [] } };

describe("save request dialog", () => {
  it("saves a draft tab into the chosen folder, turning the tab into the new request with its response", async () => {
    const { engine, shop, orders } = await mountDialog();
    const draftId = tabActions.openDraft(USER_ID, WORKSPACE_ID, { url: "https://api.test/orders", method: "POST" })!;
    setResponseState(draftId, done);
    act(() => dialogActions.openSave(draftId));

    expect(screen.getByRole("dialog").textContent).toContain("Save request");
    expect(nameField().value).toBe("Untitled Request");
    expect(document.activeElement).toBe(nameField());
    expect(submit().disabled).toBe(true);
    fireEvent.change(nameField(), { target: { value: "  Create order  " } });
    fireEvent.click(screen.getByRole("button", { name: "Expand" }));
    fireEvent.click(screen.getByTestId(`save-request-location-${orders.id}`));
    fireEvent.click(submit());

    const [created] = requestsUnder(engine.getSnapshot().items, orders.id);
    const payload = created!.payload as RequestPayload;
    expect([payload.name, payload.method, payload.url]).toEqual(["Create order", "POST", "https://api.test/orders"]);
    expect(requestsUnder(engine.getSnapshot().items, shop.id)).toEqual([]);
    expect(tabs().open).toEqual([created!.id]);
    expect(tabs().active).toBe(created!.id);
    expect(tabsStore.getState().drafts[draftId]).toBeUndefined();
    expect(responseStateStore.getState()[created!.id]).toEqual(done);
    expect(responseStateStore.getState()[draftId]).toBeUndefined();
    expect(dialogsStore.getState().saveRequest).toBeNull();
    await waitFor(() => expect(toastTexts()).toEqual(["Request saved"]));
  });

  it("keeps the files picked for a new request's rows once it is saved, and gives a copy none", async () => {
    const files = installDeviceFiles();
    const { engine, orders, bridge } = await mountDialog();
    const row = { id: "row-1", key: "doc", kind: "file", filePath: "/home/ann/a.txt" };
    const draftId = tabActions.openDraft(USER_ID, WORKSPACE_ID, { body: { mode: "formdata", formdata: [row], binary: { filePath: "/home/ann/b.bin" } } })!;
    const draft = { workspaceId: WORKSPACE_ID, requestId: draftId };
    files.approve("/home/ann/a.txt", fileRowKey(draft, "row-1"));
    files.approve("/home/ann/b.bin", fileRowKey(draft, null));
    act(() => dialogActions.openSave(draftId));
    fireEvent.click(screen.getByRole("button", { name: "Expand" }));
    fireEvent.click(screen.getByTestId(`save-request-location-${orders.id}`));
    fireEvent.click(submit());
    const [created] = requestsUnder(engine.getSnapshot().items, orders.id);

    const saved = { workspaceId: WORKSPACE_ID, requestId: created!.id };
    const present = () =>
      bridge.files.exists([
        { path: "/home/ann/a.txt", rowId: fileRowKey(saved, "row-1") },
        { path: "/home/ann/b.bin", rowId: fileRowKey(saved, null) },
      ]);
    await eventually(async () => expect(await present()).toEqual([true, true]));

    tabActions.open(USER_ID, WORKSPACE_ID, created!.id);
    act(() => dialogActions.openSave(created!.id, "saveAs"));
    fireEvent.click(submit());
    const copy = requestsUnder(engine.getSnapshot().items, orders.id).find((item) => item.id !== created!.id)!;
    const copied = { workspaceId: WORKSPACE_ID, requestId: copy.id };
    await waitFor(() => expect(toastTexts()).toContain("Request copied"));
    expect(await bridge.files.exists([{ path: "/home/ann/a.txt", rowId: fileRowKey(copied, "row-1") }])).toEqual([false]);
  });

  it("saves a copy of a saved request beside it and opens the copy in a new tab", async () => {
    const { engine, orders } = await mountDialog();
    const original = engine.createRequest(orders.id, { name: "List orders", url: "https://api.test/orders" });
    tabActions.open(USER_ID, WORKSPACE_ID, original.id);
    tabActions.setDraft(original.id, { ...(original.payload as RequestPayload), url: "https://api.test/orders?page=2" });
    act(() => dialogActions.openSave(original.id, "saveAs"));

    expect(screen.getByRole("dialog").textContent).toContain("Save request as");
    expect(nameField().value).toBe("List orders Copy");
    expect(screen.getByTestId(`save-request-location-${orders.id}`).getAttribute("aria-selected")).toBe("true");
    fireEvent.change(nameField(), { target: { value: "   " } });
    fireEvent.click(submit());

    const copy = requestsUnder(engine.getSnapshot().items, orders.id).find((item) => item.id !== original.id)!;
    // A blank name falls back to the document's own.
    expect((copy.payload as RequestPayload).name).toBe("List orders");
    expect((copy.payload as RequestPayload).url).toBe("https://api.test/orders?page=2");
    expect(tabs().open).toEqual([original.id, copy.id]);
    expect(tabs().active).toBe(copy.id);
    expect(tabsStore.getState().drafts[original.id]).toBeDefined();
    await waitFor(() => expect(toastTexts()).toEqual(["Request copied"]));
  });

  it("creates a collection to save into from the dialog, ignoring a blank name", async () => {
    const { engine } = await mountDialog();
    const draftId = tabActions.openDraft(USER_ID, WORKSPACE_ID)!;
    act(() => dialogActions.openSave(draftId));
    fireEvent.click(screen.getByTestId("save-request-new-collection"));
    const field = screen.getByTestId("save-request-new-collection-name");
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.click(screen.getByTestId("save-request-new-collection-create"));
    const collections = () => [...engine.getSnapshot().items.values()].filter((item) => item.type === "collection");
    expect(collections()).toHaveLength(1);

    fireEvent.change(field, { target: { value: " Billing " } });
    fireEvent.keyDown(field, { key: "Enter" });
    const billing = collections().find((item) => (item.payload as { name: string }).name === "Billing")!;
    expect(screen.getByTestId(`save-request-location-${billing.id}`).getAttribute("aria-selected")).toBe("true");
    expect(screen.queryByTestId("save-request-new-collection-name")).toBeNull();
    // Enter in the name field submits.
    fireEvent.submit(nameField().closest("form")!);
    expect(requestsUnder(engine.getSnapshot().items, billing.id)).toHaveLength(1);
  });

  it("refuses a place that was deleted while the dialog was open, until another is chosen", async () => {
    const { engine, shop, orders } = await mountDialog();
    const draftId = tabActions.openDraft(USER_ID, WORKSPACE_ID, { name: "Ping" })!;
    act(() => dialogActions.openSave(draftId));
    fireEvent.click(screen.getByRole("button", { name: "Expand" }));
    fireEvent.click(screen.getByTestId(`save-request-location-${orders.id}`));
    act(() => engine.remove(orders.id));
    fireEvent.click(submit());

    expect(screen.getByTestId("save-request-error").textContent).toBe("Choose a collection or folder to save to.");
    expect(tabs().open).toEqual([draftId]);
    expect([...engine.getSnapshot().items.values()].some((item) => item.type === "request")).toBe(false);
    fireEvent.click(screen.getByTestId(`save-request-location-${shop.id}`));
    expect(screen.queryByTestId("save-request-error")).toBeNull();
    fireEvent.click(submit());
    expect(requestsUnder(engine.getSnapshot().items, shop.id)).toHaveLength(1);
  });

  it("says why Enter saves nothing while no place is chosen", async () => {
    const { engine } = await mountDialog();
    const draftId = tabActions.openDraft(USER_ID, WORKSPACE_ID, { name: "Ping" })!;
    act(() => dialogActions.openSave(draftId));
    fireEvent.submit(nameField().closest("form")!);
    expect(screen.getByTestId("save-request-error").textContent).toBe("Choose a collection or folder to save to.");
    expect([...engine.getSnapshot().items.values()].some((item) => item.type === "request")).toBe(false);
  });

  it("is a tree the keyboard moves through: one row in the tab order, Right opens, Left goes up, Space chooses", async () => {
    const { engine, shop, orders } = await mountDialog();
    const billing = engine.createCollection("Billing");
    const draftId = tabActions.openDraft(USER_ID, WORKSPACE_ID, { name: "Ping" })!;
    act(() => dialogActions.openSave(draftId));
    const row = (id: string) => screen.getByTestId(`save-request-location-${id}`);
    const tabbable = () => [...screen.getByTestId("save-request-location").querySelectorAll("[role=treeitem]")].filter((each) => each.getAttribute("tabindex") === "0");
    expect(tabbable()).toEqual([row(billing.id)]);

    row(billing.id).focus();
    fireEvent.keyDown(row(billing.id), { key: "ArrowDown" });
    expect(document.activeElement).toBe(row(shop.id));
    fireEvent.keyDown(row(shop.id), { key: "ArrowRight" });
    expect(row(shop.id).getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(row(shop.id), { key: "ArrowRight" });
    expect(document.activeElement).toBe(row(orders.id));
    expect(tabbable()).toEqual([row(orders.id)]);
    fireEvent.keyDown(row(orders.id), { key: " " });
    expect(row(orders.id).getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(row(orders.id), { key: "ArrowLeft" });
    expect(document.activeElement).toBe(row(shop.id));
    fireEvent.keyDown(row(shop.id), { key: "ArrowLeft" });
    expect(row(shop.id).getAttribute("aria-expanded")).toBe("false");
    fireEvent.keyDown(row(shop.id), { key: "Home" });
    expect(document.activeElement).toBe(row(billing.id));
    fireEvent.keyDown(row(billing.id), { key: "Enter" });
    expect(row(billing.id).getAttribute("aria-selected")).toBe("true");
  });

  it("keeps the draft and the dialog, with the reason, when the request can't be created", async () => {
    const { engine, orders } = await mountDialog();
    const draftId = tabActions.openDraft(USER_ID, WORKSPACE_ID, { url: "https://api.test/orders" })!;
    act(() => dialogActions.openSave(draftId));
    vi.spyOn(engine, "createRequest").mockImplementation(() => {
      throw new Error("invalid order key: a10");
    });
    fireEvent.click(screen.getByRole("button", { name: "Expand" }));
    fireEvent.click(screen.getByTestId(`save-request-location-${orders.id}`));
    fireEvent.click(submit());
    await waitFor(() => expect(toastTexts()).toEqual(["Couldn't save the request: invalid order key: a10"]));
    expect(tabs().open).toEqual([draftId]);
    expect(dialogsStore.getState().saveRequest).not.toBeNull();
  });
});
