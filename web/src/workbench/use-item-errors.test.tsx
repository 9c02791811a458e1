import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, renderHook, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { ToastProvider } from "../design/Toast";
import type { WorkspaceItem } from "@velorn/shared";
import type { ConflictEvent, ItemErrorEvent } from "../sync/sync-types";
import { queryKeys } from "../workspace/workspace-queries";
import { useItemErrors } from "./use-item-errors";

const USER = "0190bbbb-0000-7000-8000-000000000002";

describe("useItemErrors", () => {
  it.each([
    // A's change of B's role to viewer has not reached B's device: the role is reloaded and named.
    { code: "FORBIDDEN", message: "You can't change items in this workspace.", shown: "Not saved: your role in this workspace changed", reloads: true },
    { code: "PAYLOAD_TOO_LARGE", message: "This item is too large to sync.", shown: "Couldn't save your change: This item is too large to sync.", reloads: false },
  ])("tells of a $code refusal, reloading the role only when rights were lacking", async ({ code, message, shown, reloads }) => {
    let report: ((event: ItemErrorEvent) => void) | undefined;
    const engine = { onError: (handler: (event: ItemErrorEvent) => void) => ((report = handler), () => (report = undefined)), onConflict: () => () => undefined };
    const cache = new QueryClient();
    const reload = vi.spyOn(cache, "invalidateQueries");
    const wrapper = ({ children }: { children: ReactNode }) => (
      <QueryClientProvider client={cache}>
        <ToastProvider>{children}</ToastProvider>
      </QueryClientProvider>
    );
    const { unmount } = renderHook(() => useItemErrors(engine, USER), { wrapper });
    act(() => report!({ id: "item", code, message, local: undefined }));
    expect(screen.getByTestId("toast").textContent).toContain(shown);
    expect(reload.mock.calls).toEqual(reloads ? [[{ queryKey: queryKeys.workspaces(USER) }]] : []);
    unmount();
    expect(report).toBeUndefined();
  });

  it("tells once of a batch whose every change was refused for lack of rights, and again after the role came back", async () => {
    let report: ((event: ItemErrorEvent) => void) | undefined;
    const engine = { onError: (handler: (event: ItemErrorEvent) => void) => ((report = handler), () => (report = undefined)), onConflict: () => () => undefined };
    const cache = new QueryClient();
    let finishReload = () => {};
    const reload = vi.spyOn(cache, "invalidateQueries").mockImplementation(() => new Promise<void>((resolve) => (finishReload = resolve)));
    const wrapper = ({ children }: { children: ReactNode }) => (
      <QueryClientProvider client={cache}>
        <ToastProvider>{children}</ToastProvider>
      </QueryClientProvider>
    );
    renderHook(() => useItemErrors(engine, USER), { wrapper });
    const refuse = (id: string) => report!({ id, code: "FORBIDDEN", message: "You can't change items in this workspace.", local: undefined });
    act(() => ["collection", "folder", "request"].forEach(refuse));
    expect([screen.getAllByTestId("toast").length, reload.mock.calls.length]).toEqual([1, 1]);

    // The role came back as editor; when it is taken again, the next refusal is news again.
    await act(async () => finishReload());
    act(() => refuse("request"));
    expect([screen.getAllByTestId("toast").length, reload.mock.calls.length]).toEqual([2, 2]);
  });

  it("tells once of the user's own delete the server kept back, and of no other conflict", () => {
    let raise: ((event: ConflictEvent) => void) | undefined;
    const engine = {
      onError: () => () => undefined,
      onConflict: (handler: (event: ConflictEvent) => void) => ((raise = handler), () => (raise = undefined)),
    };
    const folder = {
      id: "folder",
      type: "folder",
      parentId: "home",
      version: 3,
      deleted: false,
      payload: { schemaVersion: 1, name: "Orders" },
    } as unknown as WorkspaceItem;
    const wrapper = ({ children }: { children: ReactNode }) => (
      <QueryClientProvider client={new QueryClient()}>
        <ToastProvider>{children}</ToastProvider>
      </QueryClientProvider>
    );
    const { unmount } = renderHook(() => useItemErrors(engine, USER), { wrapper });
    act(() => {
      // Someone else's delete against an edit here opens the item's tab instead; a plain edit clash shows in its editor.
      raise!({ id: "folder", local: { ...folder, version: 2 }, current: { ...folder, deleted: true } });
      raise!({ id: "folder", local: { ...folder, version: 2, payload: { schemaVersion: 1, name: "Mine" } } as WorkspaceItem, current: folder });
      raise!({ id: "folder", local: { ...folder, version: 2, deleted: true }, current: folder });
    });
    expect(screen.getAllByTestId("toast").map((toast) => toast.textContent)).toEqual([
      expect.stringContaining("“Orders” was not deleted: someone changed it or something in it since you last synced."),
    ]);
    unmount();
    expect(raise).toBeUndefined();
  });
});
