import { act } from "@testing-library/react";
import type { ItemType } from "@velorn/shared";
import type { ReactNode } from "react";
import { v7 as uuidv7 } from "uuid";
import { USER_ID, WORKSPACE_ID, workbenchHarness, type HarnessOptions } from "../../request-editor/testing/workbench-harness";

export { USER_ID, WORKSPACE_ID };

/** A side panel in the test workbench, over a loaded workspace unless asked otherwise. */
export async function mountPanel(panel: ReactNode, options: HarnessOptions = {}) {
  const harness = await workbenchHarness(options);
  harness.mount(panel);
  const { engine, api } = harness;
  return {
    engine,
    load: () => act(() => engine.load()),
    /** Items made on this device, as the panels' own actions make them. */
    create: (type: ItemType, fields: Record<string, unknown>, parentId: string | null = null) => edit(() => engine.createItem(type, parentId, fields)!.id),
    /** An item another member stored under a key this device cannot open; pulled in as a sync would. */
    async createSealed(type: ItemType): Promise<string> {
      const id = uuidv7();
      api.apply([{ op: "upsert", id, type, parentId: null, sortKey: "z0", payload: { v: 0, data: btoa("not json") }, baseVersion: 0 }]);
      await act(() => engine.pull());
      return id;
    },
  };
}

/** Runs an engine edit as React sees a store change, and hands back what it made. */
export async function edit<T>(change: () => T): Promise<T> {
  let made!: T;
  await act(async () => {
    made = change();
  });
  return made;
}
