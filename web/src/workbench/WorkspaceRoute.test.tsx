import { act, render, screen } from "@testing-library/react";
import type { WorkspaceDto } from "@velorn/shared";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, describe, expect, it, vi } from "vitest";
import { authStore, initialAuthState } from "../account/auth-store";
import { sharedKeyRing } from "../crypto/key-ring";
import { ToastProvider } from "../design/Toast";
import { sampleUser } from "../test/sample-user";

const forgotten = vi.hoisted(() => [] as string[]);
let list: { isPending: boolean; isSuccess: boolean; data: WorkspaceDto[] } = { isPending: true, isSuccess: false, data: [] };

// The crypto library refuses jsdom's byte arrays: a name opens here while its key is in the ring, as a sealed one does.
const names = vi.hoisted(() => new Map<string, string>());
vi.mock("../workspace/workspace-name", async () => {
  const { sharedKeyRing: ring } = await import("../crypto/key-ring");
  return { workspaceDisplayName: ({ id }: { id: string }) => (ring.has(id) ? names.get(id)! : "Encrypted workspace") };
});
vi.mock("./Workbench", () => ({ Workbench: ({ workspace }: { workspace: WorkspaceDto }) => <p>workbench {workspace.id}</p> }));
vi.mock("../workspace/workspace-queries", () => ({ useWorkspaces: () => list }));
vi.mock("../workspace/screens/WaitingForAccessScreen", () => ({
  WaitingForAccessScreen: ({ workspaceId, elsewhere }: { workspaceId: string; elsewhere: string }) => <p>waiting in {workspaceId}, elsewhere is {elsewhere}</p>,
}));
// The server confirms the loss; the keys go with it, before the notice is shown.
vi.mock("../workspace/lost-access", () => ({
  settleMissingWorkspace: async (_user: string, workspaceId: string) => {
    forgotten.push(workspaceId);
    sharedKeyRing.forget(workspaceId);
    return true;
  },
}));

const { WorkspaceRoute } = await import("./WorkspaceRoute");

const TEAM = "01890a5d-ac96-774b-bcce-b302099a0001";

function workspace(id: string, name: string): WorkspaceDto {
  sharedKeyRing.set(id, 1, new Uint8Array(32).fill(7));
  names.set(id, name);
  return {
    id,
    name: { v: 1, kv: 1, nonce: "", data: "" },
    ownerId: id,
    role: "editor",
    memberStatus: "active",
    currentKeyVersion: 1,
    itemSeq: 0,
    createdAt: "2026-12-16T10:00:00.000Z",
    updatedAt: "2026-12-16T10:00:00.000Z",
  } as WorkspaceDto;
}

afterEach(() => sharedKeyRing.clear());

describe("WorkspaceRoute", () => {
  it("names the workspace the user lost, though its key is gone and another workspace shows by then", async () => {
    authStore.setState({ ...initialAuthState(), status: "signedIn", user: sampleUser() });
    list = { isPending: false, isSuccess: true, data: [workspace(TEAM, "Shop team")] };
    const tree = () => (
      <ToastProvider>
        <MemoryRouter initialEntries={[`/w/${TEAM}`]}>
          <Routes>
            <Route path="/w/:workspaceId" element={<WorkspaceRoute />} />
            <Route path="/home" element={<p>home</p>} />
          </Routes>
        </MemoryRouter>
      </ToastProvider>
    );
    const view = render(tree());
    expect(screen.getByText(`workbench ${TEAM}`)).toBeTruthy();

    list = { ...list, data: [] };
    // The list is refetched without the workspace: the member was removed.
    await act(async () => void view.rerender(tree()));
    expect(await screen.findByText("You no longer have access to the workspace “Shop team”")).toBeTruthy();
    expect(forgotten).toEqual([TEAM]);
  });

  it("leads a member waiting for the key of their only workspace to a workspace of their own, not back to the same wait", () => {
    authStore.setState({ ...initialAuthState(), status: "signedIn", user: sampleUser() });
    list = { isPending: false, isSuccess: true, data: [{ ...workspace(TEAM, "Shop team"), memberStatus: "pending_key" }] };
    render(
      <ToastProvider>
        <MemoryRouter initialEntries={[`/w/${TEAM}`]}>
          <Routes>
            <Route path="/w/:workspaceId" element={<WorkspaceRoute />} />
          </Routes>
        </MemoryRouter>
      </ToastProvider>,
    );
    expect(screen.getByText(`waiting in ${TEAM}, elsewhere is /onboarding/workspace`)).toBeTruthy();
  });
});
