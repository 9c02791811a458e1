import { createStore } from "zustand/vanilla";

export interface ExportTarget {
  kind: "collection" | "environment" | "workspace";
  itemId?: string;
}

export interface DialogsState {
  saveRequest: { tabId: string; mode: "save" | "saveAs" } | null;
  moveItem: string | null;
  importOpen: boolean;
  exportTarget: ExportTarget | null;
}

const CLOSED: DialogsState = { saveRequest: null, moveItem: null, importOpen: false, exportTarget: null };

export const dialogsStore = createStore<DialogsState>(() => CLOSED);

export const dialogActions = {
  openSave(tabId: string, mode: "save" | "saveAs" = "save"): void {
    dialogsStore.setState({ saveRequest: { tabId, mode } });
  },
  openMove(itemId: string): void {
    dialogsStore.setState({ moveItem: itemId });
  },
  openImport(): void {
    dialogsStore.setState({ importOpen: true });
  },
  openExport(target: ExportTarget): void {
    dialogsStore.setState({ exportTarget: target });
  },
  close(): void {
    dialogsStore.setState(CLOSED, true);
  },
};
