import { act, render } from "@testing-library/react";
import { payloadSchemas, type ItemPayload, type ItemType, type WorkspaceDto } from "@velorn/shared";
import { MapKeyRing } from "@velorn/shared/crypto/testing/map-key-ring";
import type { ReactNode } from "react";
import { v7 as uuidv7 } from "uuid";
import { ToastProvider } from "../../design/Toast";
import { TooltipProvider } from "../../design/Tooltip";
import { createMemoryPersistence } from "../../platform/memory-local-store";
import { WorkspaceSyncEngine } from "../../sync/sync-engine";
import { ScriptedItemsApi } from "../../sync/testing/scripted-items-api";
import { WorkbenchContext } from "../../workbench/workbench-context";

export const WORKSPACE_ID = "0190cccc-0000-7000-8000-000000000003";
export const USER_ID = "0190bbbb-0000-7000-8000-000000000002";

// Readable envelopes by the web view's own base64: the crypto library's codec does not load in jsdom.
const readableEnvelope = (payload: object) => ({
  v: 0 as const,
  data: btoa(String.fromCharCode(...new TextEncoder().encode(JSON.stringify(payload)))),
});
const readablePayload = (_context: unknown, envelope: { data: string }) =>
  JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(envelope.data), (char) => char.charCodeAt(0)))) as ItemPayload;

export interface SeededItem {
  type: ItemType;
  /** Fields of the payload; the rest take their defaults, as a decoded payload's do. */
  payload: Record<string, unknown>;
  parentId?: string | null;
  sortKey?: string;
  /** Stored so that it cannot be read here, as an item sealed under a key this device lacks. */
  sealed?: boolean;
}

/** Puts items on the scripted server as another member's device would; answers their ids. */
export function seed(api: ScriptedItemsApi, items: SeededItem[]): string[] {
  return items.map((item, index) => {
    const id = uuidv7();
    const payload = item.sealed ? { v: 0 as const, data: "bm90IGpzb24=" } : readableEnvelope(payloadSchemas[item.type].parse(item.payload));
    api.apply([{ op: "upsert", id, type: item.type, parentId: item.parentId ?? null, sortKey: item.sortKey ?? `a${index}`, payload, baseVersion: 0 }]);
    return id;
  });
}

/**
 * Renders a side panel inside a workbench context over a loaded engine. The page's crypto library
 * refuses jsdom's byte arrays, so payloads travel as readable envelopes; the engine's rules are real.
 */
export async function mountPanel(panel: ReactNode, { role = "editor", items = [] }: { role?: WorkspaceDto["role"]; items?: SeededItem[] } = {}) {
  const api = new ScriptedItemsApi(WORKSPACE_ID);
  const ids = seed(api, items);
  const engine = new WorkspaceSyncEngine({
    workspaceId: WORKSPACE_ID,
    userId: USER_ID,
    api,
    keyRing: new MapKeyRing(),
    persistence: createMemoryPersistence(),
    encode: (_context, payload) => readableEnvelope(payload),
    decode: readablePayload,
  });
  const workspace = { id: WORKSPACE_ID, role, memberStatus: "active" } as WorkspaceDto;
  const view = render(
    <ToastProvider>
      <TooltipProvider>
        <WorkbenchContext.Provider
          value={{
            workspace,
            workspaces: [workspace],
            store: engine,
            userId: USER_ID,
            canEditItems: role !== "viewer",
            canManageWorkspace: role === "owner" || role === "admin",
            appVersion: "",
            openSettings: () => undefined,
          }}
        >
          {panel}
        </WorkbenchContext.Provider>
      </TooltipProvider>
    </ToastProvider>,
  );
  return { engine, api, ids, view, load: () => act(() => engine.load()) };
}

/** Runs an engine edit as React sees a store change, and hands back what it made. */
export async function edit<T>(change: () => T): Promise<T> {
  let made!: T;
  await act(async () => {
    made = change();
  });
  return made;
}
