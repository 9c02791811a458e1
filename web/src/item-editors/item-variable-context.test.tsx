import type { CollectionPayload, EnvironmentPayload, VariableRow } from "@velorn/shared";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { useVariableContext } from "../editor/variable-context";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { environmentActions, environmentStore, globalsEnvId } from "../workspace/environment-store";
import { tabsStore } from "../workspace/tabs-store";
import { addVariableTargets, ItemVariableContext } from "./ItemVariableContext";
import { editorWorkbench, WORKSPACE_ID } from "./testing/editor-workbench";

let engine: WorkspaceSyncEngine;
let mountUi: (ui: ReactNode) => unknown;

beforeEach(async () => {
  ({ engine, mount: mountUi } = await editorWorkbench());
});

const variable = (key: string, value: string): VariableRow => ({ id: `v-${key}`, key, value, description: "", enabled: true, secret: false });

function workspace() {
  const collection = engine.createItem("collection", null, { name: "Shop", variables: [variable("base", "c"), variable("who", "collection")] })!;
  const request = engine.createRequest(collection.id, { name: "List" });
  const environment = engine.createItem("environment", null, { name: "Dev", variables: [variable("who", "environment")] })!;
  environmentActions.setActive(environment.id);
  return { collection, request, environment };
}

/** Shows what the context offers: the value of `who` and buttons for its actions. */
function Probe() {
  const context = useVariableContext()!;
  return (
    <div>
      <span data-testid="who">{context.lookup.get("who")?.value ?? "none"}</span>
      <button type="button" data-testid="edit-environment" onClick={() => context.onEdit?.("environment")} />
      <button type="button" data-testid="edit-collection" onClick={() => context.onEdit?.("collection")} />
      <button type="button" data-testid="edit-global" onClick={() => context.onEdit?.("global")} />
      <button type="button" data-testid="add" onClick={() => context.onAdd?.("newVar")} />
    </div>
  );
}

const mount = (itemId: string | null) =>
  mountUi(
    <ItemVariableContext itemId={itemId}>
      <Probe />
    </ItemVariableContext>,
  );
const active = () => tabsStore.getState().byWorkspace[WORKSPACE_ID]?.active;

describe("ItemVariableContext", () => {
  it("looks variables up through the active environment first, and follows its changes", () => {
    const { request, environment } = workspace();
    mount(request.id);
    expect(screen.getByTestId("who").textContent).toBe("environment");
    act(() => environmentActions.setActive(null));
    expect(screen.getByTestId("who").textContent).toBe("collection");
    act(() => engine.updatePayload(environment.id, { ...(environment.payload as EnvironmentPayload), variables: [] }));
    act(() => environmentActions.setActive(environment.id));
    expect(screen.getByTestId("who").textContent).toBe("collection");
    act(() => environmentStore.setState({ globals: { schemaVersion: 1, name: "Globals", variables: [variable("who", "global")] } }));
    act(() => environmentActions.setActive(null));
    expect(screen.getByTestId("who").textContent).toBe("collection");
  });

  it("opens the scope a variable comes from: the environment, the collection's variables, the globals", () => {
    const { collection, request, environment } = workspace();
    mount(request.id);
    fireEvent.click(screen.getByTestId("edit-environment"));
    expect(active()).toBe(environment.id);
    fireEvent.click(screen.getByTestId("edit-collection"));
    expect(active()).toBe(collection.id);
    expect(tabsStore.getState().subTabs[collection.id]).toBe("variables");
    fireEvent.click(screen.getByTestId("edit-global"));
    expect(active()).toBe(globalsEnvId(WORKSPACE_ID));
  });

  it.each([
    ["an editor of an item in a collection", true, true, ["Environment · Dev", "Collection · Shop", "Globals"]],
    ["a viewer", false, true, ["Globals"]],
    ["an editor outside any item", true, false, ["Environment · Dev", "Globals"]],
  ])("offers %s the scopes in order", (_case, canEdit, withItem, labels) => {
    const { request } = workspace();
    expect(addVariableTargets(engine, withItem ? request.id : null, canEdit).map((target) => target.label)).toEqual(labels);
  });

  it("adds a variable to the chosen scope through the dialog, replacing a row of the same key", async () => {
    const { collection, request } = workspace();
    mount(request.id);
    fireEvent.click(screen.getByTestId("add"));
    expect((screen.getByTestId("add-variable-name") as HTMLInputElement).value).toBe("newVar");
    fireEvent.change(screen.getByTestId("add-variable-value"), { target: { value: "1" } });
    fireEvent.click(screen.getByTestId("add-variable-submit"));
    const environmentRows = () => (engine.get(workspaceEnvironmentId())!.payload as EnvironmentPayload).variables;
    const workspaceEnvironmentId = () => environmentStore.getState().activeEnvId!;
    await waitFor(() => expect(environmentRows().map((row) => [row.key, row.value])).toEqual([["who", "environment"], ["newVar", "1"]]));
    expect(screen.queryByTestId("add-variable-dialog")).toBeNull();

    // The environment was taken from the choices: the collection gets the same key replaced.
    fireEvent.click(screen.getByTestId("add"));
    fireEvent.change(screen.getByTestId("add-variable-name"), { target: { value: "base" } });
    fireEvent.change(screen.getByTestId("add-variable-value"), { target: { value: "replaced" } });
    fireEvent.click(screen.getByTestId("add-variable-target"));
    fireEvent.click(await screen.findByTestId("add-variable-target-collection"));
    fireEvent.click(screen.getByTestId("add-variable-submit"));
    await waitFor(() =>
      expect((engine.get(collection.id)!.payload as CollectionPayload).variables.map((row) => [row.key, row.value])).toEqual([
        ["base", "replaced"],
        ["who", "collection"],
      ]),
    );
  });
});
