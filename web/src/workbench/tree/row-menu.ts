import type { WorkspaceItem } from "@velorn/shared";
import type { MenuEntry } from "../../design/menu-entries";
import { shortcutLabel } from "../../settings/shortcuts";
import { isUndecryptable } from "./item-labels";

export interface RowActions {
  addRequest: () => void;
  addFolder: () => void;
  rename: () => void;
  duplicate: () => void;
  move: () => void;
  copyLink: () => void;
  copyUrl: () => void;
  copyId: () => void;
  copyCurl: () => void;
  collapseAll: () => void;
  toggleFavourite: () => void;
  export: () => void;
  remove: () => void;
}

type EntryName = keyof RowActions | "separator";

const ORDER: Record<"viewer" | "editor", Partial<Record<WorkspaceItem["type"] | "undecryptable", EntryName[]>>> = {
  viewer: {
    request: ["toggleFavourite", "copyLink", "copyUrl", "copyId", "copyCurl"],
    collection: ["toggleFavourite", "copyLink", "export"],
    folder: ["copyLink"],
    example: ["copyLink"],
    undecryptable: [],
  },
  editor: {
    undecryptable: ["remove"],
    collection: ["addRequest", "addFolder", "separator", "rename", "duplicate", "copyLink", "collapseAll", "toggleFavourite", "export", "separator", "remove"],
    folder: ["addRequest", "addFolder", "separator", "rename", "duplicate", "move", "copyLink", "separator", "remove"],
    request: ["rename", "duplicate", "move", "toggleFavourite", "separator", "copyLink", "copyUrl", "copyId", "copyCurl", "separator", "remove"],
    example: ["rename", "duplicate", "copyLink", "separator", "remove"],
  },
};

const LABELS: Record<Exclude<keyof RowActions, "toggleFavourite">, { label: string; testId: string; shortcut?: string; danger?: boolean }> = {
  addRequest: { label: "Add request", testId: "menu-add-request" },
  addFolder: { label: "Add folder", testId: "menu-add-folder" },
  rename: { label: "Rename", testId: "menu-rename", shortcut: "F2" },
  duplicate: { label: "Duplicate", testId: "menu-duplicate", shortcut: shortcutLabel(["Mod", "D"]) },
  move: { label: "Move to…", testId: "menu-move" },
  copyLink: { label: "Copy link", testId: "menu-copy-link" },
  copyUrl: { label: "Copy URL", testId: "menu-copy-url" },
  copyId: { label: "Copy request ID", testId: "menu-copy-id" },
  copyCurl: { label: "Copy as cURL", testId: "menu-copy-curl" },
  collapseAll: { label: "Collapse all", testId: "menu-collapse-all" },
  export: { label: "Export…", testId: "menu-export" },
  remove: { label: "Delete", testId: "menu-delete", danger: true },
};

const entryNames = (item: WorkspaceItem, canEdit: boolean): EntryName[] =>
  ORDER[canEdit ? "editor" : "viewer"][isUndecryptable(item) ? "undecryptable" : item.type] ?? [];

export const hasRowMenu = (item: WorkspaceItem, canEdit: boolean): boolean => entryNames(item, canEdit).length > 0;

/** The row's menu for the user's role; empty when the row offers nothing. */
export function rowMenuEntries(item: WorkspaceItem, canEdit: boolean, starred: boolean, actions: RowActions): MenuEntry[] {
  return entryNames(item, canEdit).map((name): MenuEntry => {
    if (name === "separator") return { kind: "separator" };
    if (name === "toggleFavourite") {
      return { label: starred ? "Remove from favourites" : "Add to favourites", testId: "menu-favourite", onSelect: actions.toggleFavourite };
    }
    return { ...LABELS[name], onSelect: actions[name] };
  });
}
