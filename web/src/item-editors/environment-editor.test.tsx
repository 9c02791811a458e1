import type { EnvironmentPayload, VariableRow } from "@velorn/shared";
import { act, fireEvent, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { environmentStore, globalsEnvId } from "../workspace/environment-store";
import { tabActions, tabsStore } from "../workspace/tabs-store";
import { EnvironmentEditor } from "./EnvironmentEditor";
import type { WorkbenchHarness } from "../request-editor/testing/workbench-harness";
import { editorWorkbench, WORKSPACE_ID } from "./testing/editor-workbench";

let harness: WorkbenchHarness;
let engine: WorkspaceSyncEngine;

async function workspace(options?: Parameters<typeof editorWorkbench>[0]) {
  harness = await editorWorkbench(options);
  engine = harness.engine;
}

beforeEach(() => workspace());

const variable = (key: string, value: string, secret = false): VariableRow => ({ id: `v-${key}`, key, value, description: "", enabled: true, secret });
const environment = () => engine.createItem("environment", null, { name: "Staging", variables: [variable("base", "https://staging.test"), variable("token", "s3cret", true)] })!;
const input = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;
const GLOBALS = globalsEnvId(WORKSPACE_ID);

describe("EnvironmentEditor", () => {
  it("edits an environment's variables into its unsaved document, and Save syncs them", () => {
    const env = environment();
    harness.mount(<EnvironmentEditor itemId={env.id} />);
    expect(screen.getByTestId(`env-editor-${env.id}`)).toBeTruthy();
    expect(screen.queryByText("Globals are stored only on this device and are never synced.")).toBeNull();
    expect(input("env-value-1").type).toBe("password");
    fireEvent.change(input("env-value-0"), { target: { value: "https://other.test" } });
    expect((tabsStore.getState().drafts[env.id] as EnvironmentPayload).variables[0]!.value).toBe("https://other.test");
    expect((engine.get(env.id)!.payload as EnvironmentPayload).variables[0]!.value).toBe("https://staging.test");
    fireEvent.click(screen.getByTestId("env-save"));
    expect((engine.get(env.id)!.payload as EnvironmentPayload).variables[0]!.value).toBe("https://other.test");
    expect(engine.hasPendingChanges(env.id)).toBe(true);
  });

  it("stops typing at each field's bound, counted as the stored document counts", () => {
    harness.mount(<EnvironmentEditor itemId={environment().id} />);
    expect(["env-key-0", "env-value-0", "env-desc-0", "env-key-2", "env-value-2"].map((id) => input(id).maxLength)).toEqual([1024, 100_000, 1024, 1024, 100_000]);
  });

  it.each([
    { what: "an environment", target: "item", message: "Not saved: variables › row 1 › value is longer than 100,000 characters." },
    { what: "the globals", target: "globals", message: "Not saved: variables › row 1 › value is longer than 100,000 characters." },
  ])("refuses to save $what holding a value over its bound: the draft stays and the message says why", async ({ target, message }) => {
    const env = environment();
    const tabId = target === "globals" ? GLOBALS : env.id;
    environmentStore.setState({ globals: { schemaVersion: 1, name: "Globals", variables: [variable("g", "1")] } });
    harness.mount(<EnvironmentEditor itemId={tabId} />);
    // A value that arrived without the field's bound, as a paste of a list or a script's change would bring it.
    fireEvent.change(input("env-value-0"), { target: { value: "x".repeat(100_001) } });
    fireEvent.click(screen.getByTestId("env-save"));
    expect(await screen.findByText(message)).toBeTruthy();
    expect((tabsStore.getState().drafts[tabId] as EnvironmentPayload).variables[0]!.value).toHaveLength(100_001);
    if (target === "globals") expect(environmentStore.getState().globals.variables[0]!.value).toBe("1");
    else expect((engine.get(env.id)!.payload as EnvironmentPayload).variables[0]!.value).toBe("https://staging.test");
  });

  it("sets the environment active, then shows it as such", () => {
    const env = environment();
    harness.mount(<EnvironmentEditor itemId={env.id} />);
    expect(screen.queryByTestId("env-active-badge")).toBeNull();
    fireEvent.click(screen.getByTestId("env-set-active"));
    expect(environmentStore.getState().activeEnvId).toBe(env.id);
    expect(screen.getByTestId("env-active-badge").textContent).toBe("Active");
    expect(screen.queryByTestId("env-set-active")).toBeNull();
  });

  it("filters the variables by key", () => {
    const env = environment();
    harness.mount(<EnvironmentEditor itemId={env.id} />);
    expect(input("env-search").placeholder).toBe("Search variables");
    fireEvent.change(input("env-search"), { target: { value: "TOK" } });
    expect(screen.getAllByTestId(/^env-row-/).map((row) => row.dataset.testid)).toEqual(["env-row-1"]);
  });

  it("edits the globals on this device, even for a viewer, and saves them at once", async () => {
    await workspace({ canEditItems: false });
    environmentStore.setState({ globals: { schemaVersion: 1, name: "Globals", variables: [variable("g", "1")] } });
    harness.mount(<EnvironmentEditor itemId={GLOBALS} />);
    expect(screen.getByText("Globals are stored only on this device and are never synced.")).toBeTruthy();
    expect(screen.queryByTestId("env-name")).toBeNull();
    expect(screen.queryByTestId("env-set-active")).toBeNull();
    expect(screen.getByRole("heading").textContent).toBe("Globals");
    fireEvent.change(input("env-value-0"), { target: { value: "2" } });
    fireEvent.change(input("env-key-1"), { target: { value: "h" } });
    fireEvent.click(screen.getByTestId("env-save"));
    expect(environmentStore.getState().globals.variables.map((row) => [row.key, row.value])).toEqual([["g", "2"], ["h", ""]]);
  });

  it("is read-only for a viewer of an environment item", async () => {
    await workspace({ canEditItems: false });
    const env = environment();
    harness.mount(<EnvironmentEditor itemId={env.id} />);
    expect(screen.queryByTestId("env-save")).toBeNull();
    expect((screen.getByTestId("env-name") as HTMLButtonElement).disabled).toBe(true);
    expect(input("env-key-0").readOnly).toBe(true);
    expect(screen.queryByTestId("env-row-2")).toBeNull();
    // The viewer can still pick the environment for their own sends.
    expect(screen.getByTestId("env-set-active")).toBeTruthy();
  });

  it("shows the conflict of an environment item", () => {
    const env = environment();
    act(() => tabActions.markConflict(env.id, true));
    harness.mount(<EnvironmentEditor itemId={env.id} />);
    expect(screen.getByTestId("conflict-bar").textContent).toContain("This environment was changed by someone else.");
  });

  it("draws nothing for an item that is not an environment", () => {
    const collection = engine.createCollection("Shop");
    harness.mount(<EnvironmentEditor itemId={collection.id} />);
    expect(screen.queryByTestId(`env-editor-${collection.id}`)).toBeNull();
  });
});
