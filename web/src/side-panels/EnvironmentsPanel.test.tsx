import { act, fireEvent, screen, within } from "@testing-library/react";
import type { EnvironmentPayload } from "@velorn/shared";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { dialogsStore } from "../settings/dialogs-store";
import { environmentActions, environmentStore, globalsEnvId } from "../workspace/environment-store";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { EnvironmentsPanel, environmentMenuEntries } from "./EnvironmentsPanel";
import { USER_ID, WORKSPACE_ID, edit, mountPanel } from "./testing/panel-harness";

const environment = (name: string) => ({ schemaVersion: 1, name, variables: [] });
const activeTab = () => tabsStore.getState().byWorkspace[WORKSPACE_ID]?.active ?? null;
const nameOf = (payload: unknown) => (payload as EnvironmentPayload | null)?.name;

function openMenu(id: string) {
  fireEvent.keyDown(screen.getByTestId(`env-menu-${id}`), { key: "Enter" });
  return screen.getAllByRole("menuitem").map((item) => item.textContent);
}

beforeEach(() => {
  environmentStore.setState({ owner: { userId: USER_ID, workspaceId: WORKSPACE_ID }, activeEnvId: null });
});

describe("environmentMenuEntries", () => {
  const noop = { toggleActive: vi.fn(), export: vi.fn(), rename: vi.fn(), duplicate: vi.fn(), remove: vi.fn() };
  it.each([
    { active: false, readable: true, canEdit: true, labels: ["Set active", "Export…", "Rename", "Duplicate", "", "Delete"] },
    { active: true, readable: true, canEdit: true, labels: ["Deactivate", "Export…", "Rename", "Duplicate", "", "Delete"] },
    { active: false, readable: true, canEdit: false, labels: ["Set active", "Export…"] },
    { active: true, readable: false, canEdit: true, labels: ["Deactivate"] },
  ])("active $active, readable $readable, editor $canEdit", ({ active, readable, canEdit, labels }) => {
    const entries = environmentMenuEntries(active, readable, canEdit, noop);
    expect(entries.map((entry) => (entry.kind === "separator" ? "" : entry.label))).toEqual(labels);
  });
});

describe("EnvironmentsPanel", () => {
  it("shows a skeleton until the workspace has loaded, then the empty text, with Globals always first", async () => {
    const { load } = await mountPanel(<EnvironmentsPanel />, { load: false });
    expect(screen.getByTestId("env-panel").querySelector(".vn-skeleton")).not.toBeNull();
    expect(screen.queryByTestId("env-empty")).toBeNull();
    await load();
    expect(screen.getByTestId("env-empty").textContent).toBe(
      "No environments yet. Environments hold variables like {{baseUrl}} that you can switch between.",
    );
    expect(screen.getByTestId("env-empty").querySelector("code")?.textContent).toBe("{{baseUrl}}");

    const globals = screen.getByTestId("env-globals");
    expect(globals.getAttribute("aria-current")).toBeNull();
    fireEvent.keyDown(globals, { key: "Enter" });
    expect(activeTab()).toBe(globalsEnvId(WORKSPACE_ID));
    expect(screen.getByTestId("env-globals").getAttribute("aria-current")).toBe("true");
  });

  it("lists the environments in their stored order, not by name, and opens a readable one; one it cannot read is never opened", async () => {
    const { create, createSealed } = await mountPanel(<EnvironmentsPanel />);
    const staging = await create("environment", environment("Staging"));
    const production = await create("environment", environment("Production"));
    const sealed = await createSealed("environment");
    const rows = [...screen.getByTestId("env-panel").querySelectorAll("[data-testid^=env-row-]")].map((row) => row.getAttribute("data-testid"));
    expect(rows).toEqual([`env-row-${staging}`, `env-row-${production}`, `env-row-${sealed}`]);
    expect(screen.getByTestId(`env-row-${sealed}`).textContent).toBe("Can't decrypt");

    fireEvent.click(screen.getByTestId(`env-row-${sealed}`));
    expect(activeTab()).toBeNull();
    fireEvent.keyDown(screen.getByTestId(`env-row-${sealed}`), { key: "F2" });
    expect(screen.queryByTestId(`env-rename-${sealed}`)).toBeNull();

    fireEvent.click(screen.getByTestId(`env-row-${staging}`));
    expect(activeTab()).toBe(staging);
    expect(screen.getByTestId(`env-row-${staging}`).getAttribute("aria-current")).toBe("true");
  });

  it("creates New Environment, opens it and edits its name in place", async () => {
    const { engine } = await mountPanel(<EnvironmentsPanel />);
    await edit(() => fireEvent.click(screen.getByTestId("env-new")));
    const [created] = engine.orderedChildren(null);
    expect(created?.type).toBe("environment");
    expect(created?.payload).toMatchObject({ schemaVersion: 1, name: "New Environment", variables: [] });
    expect(activeTab()).toBe(created!.id);
    const input = screen.getByTestId(`env-rename-${created!.id}`) as HTMLInputElement;
    expect(input.value).toBe("New Environment");
    fireEvent.change(input, { target: { value: "Local" } });
    await edit(() => fireEvent.keyDown(input, { key: "Enter" }));
    expect(nameOf(engine.get(created!.id)?.payload)).toBe("Local");
  });

  it("renames with F2 and carries the new name into an unsaved edit of the environment", async () => {
    const { engine, create } = await mountPanel(<EnvironmentsPanel />);
    const id = await create("environment", environment("Staging"));
    act(() => tabActions.setDraft(id, { schemaVersion: 1, name: "Staging", variables: [{ id: "v1", key: "host", value: "x", description: "", enabled: true, secret: false }] }));
    fireEvent.keyDown(screen.getByTestId(`env-row-${id}`), { key: "F2" });
    const input = screen.getByTestId(`env-rename-${id}`);
    fireEvent.change(input, { target: { value: "Stage" } });
    await edit(() => fireEvent.keyDown(input, { key: "Enter" }));
    expect(nameOf(engine.get(id)?.payload)).toBe("Stage");
    const draft = tabsStore.getState().drafts[id] as EnvironmentPayload;
    expect(draft.name).toBe("Stage");
    expect(draft.variables[0]?.value).toBe("x");
  });

  it("offers a viewer no creation, no renaming and only activation and export", async () => {
    const { create } = await mountPanel(<EnvironmentsPanel />, { canEditItems: false });
    const id = await create("environment", environment("Staging"));
    expect(screen.queryByTestId("env-new")).toBeNull();
    fireEvent.keyDown(screen.getByTestId(`env-row-${id}`), { key: "F2" });
    expect(screen.queryByTestId(`env-rename-${id}`)).toBeNull();
    expect(openMenu(id)).toEqual(["Set active", "Export…"]);
    fireEvent.click(screen.getByTestId("menu-export"));
    expect(dialogsStore.getState().exportTarget).toEqual({ kind: "environment", itemId: id });
  });

  it("sets and clears the active environment from the menu, also one it cannot read", async () => {
    const { create, createSealed } = await mountPanel(<EnvironmentsPanel />);
    const staging = await create("environment", environment("Staging"));
    const sealed = await createSealed("environment");
    expect(screen.getByTestId("env-menu-" + staging).getAttribute("aria-label")).toBe("More actions for Staging");
    openMenu(staging);
    fireEvent.click(screen.getByTestId("env-menu-activate"));
    expect(environmentStore.getState().activeEnvId).toBe(staging);
    expect(within(screen.getByTestId(`env-row-${staging}`)).getByTestId("env-active-check").getAttribute("aria-label")).toBe("Active");

    expect(openMenu(sealed)).toEqual(["Set active"]);
    fireEvent.click(screen.getByTestId("env-menu-activate"));
    expect(environmentStore.getState().activeEnvId).toBe(sealed);
    expect(within(screen.getByTestId(`env-row-${staging}`)).queryByTestId("env-active-check")).toBeNull();

    expect(openMenu(sealed)).toEqual(["Deactivate"]);
    fireEvent.click(screen.getByTestId("env-menu-activate"));
    expect(environmentStore.getState().activeEnvId).toBeNull();
  });

  it("duplicates into a new tab", async () => {
    const { engine, create } = await mountPanel(<EnvironmentsPanel />);
    const id = await create("environment", environment("Staging"));
    openMenu(id);
    await edit(() => fireEvent.click(screen.getByTestId("menu-duplicate")));
    const copy = engine.orderedChildren(null).find((item) => item.id !== id);
    expect(nameOf(copy?.payload)).toBe("Staging Copy");
    expect(activeTab()).toBe(copy!.id);
  });

  it.each([
    ["throws", true, [["danger", "Couldn't duplicate the environment: invalid order key: b"]]],
    ["declines", false, [["warning", "This item can't be duplicated."]]],
  ])("says why nothing happened when the duplicate %s", async (_case, throws, expected) => {
    const { engine, create } = await mountPanel(<EnvironmentsPanel />);
    const id = await create("environment", environment("Staging"));
    vi.spyOn(engine, "duplicate").mockImplementation(() => {
      if (throws) throw new Error("invalid order key: b");
      return null;
    });
    openMenu(id);
    await edit(() => fireEvent.click(screen.getByTestId("menu-duplicate")));
    expect(screen.queryAllByTestId("toast").map((toast) => [toast.getAttribute("data-tone"), toast.textContent])).toEqual(expected);
  });

  it("deletes after asking, and deleting the active environment leaves none active", async () => {
    const { engine, create } = await mountPanel(<EnvironmentsPanel />);
    const staging = await create("environment", environment("Staging"));
    const dev = await create("environment", environment("Dev"));
    act(() => environmentActions.setActive(staging));

    openMenu(dev);
    fireEvent.click(screen.getByTestId("menu-delete"));
    fireEvent.click(screen.getByTestId("confirm-dialog-cancel"));
    expect(engine.get(dev)).toBeDefined();

    openMenu(staging);
    fireEvent.click(screen.getByTestId("menu-delete"));
    const dialog = screen.getByTestId("confirm-dialog");
    expect(dialog.textContent).toContain("Delete environment?");
    expect(dialog.textContent).toContain("“Staging” will be deleted for everyone in this workspace. This can't be undone.");
    await edit(() => fireEvent.click(screen.getByTestId("confirm-dialog-confirm")));
    expect(engine.get(staging)).toBeUndefined();
    expect(environmentStore.getState().activeEnvId).toBeNull();
    expect(screen.queryByTestId(`env-row-${staging}`)).toBeNull();
    expect(screen.getByTestId(`env-row-${dev}`)).toBeTruthy();
  });
});
