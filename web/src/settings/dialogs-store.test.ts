import { describe, expect, it } from "vitest";
import { dialogActions, dialogsStore } from "./dialogs-store";

describe("dialogActions", () => {
  it("opens dialogs side by side and closes them all at once", () => {
    dialogActions.openSave("draft:1");
    dialogActions.openImport();
    dialogActions.openExport({ kind: "workspace" });
    expect(dialogsStore.getState()).toEqual({
      saveRequest: { tabId: "draft:1", mode: "save" },
      moveItem: null,
      importOpen: true,
      exportTarget: { kind: "workspace" },
    });

    dialogActions.openSave("item-2", "saveAs");
    dialogActions.openMove("item-3");
    expect(dialogsStore.getState()).toMatchObject({ saveRequest: { tabId: "item-2", mode: "saveAs" }, moveItem: "item-3" });

    dialogActions.close();
    expect(dialogsStore.getState()).toEqual({ saveRequest: null, moveItem: null, importOpen: false, exportTarget: null });
  });
});
