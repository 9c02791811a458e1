import { focusManager, QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen } from "@testing-library/react";
import type { MyInviteDto, WorkspaceDto } from "@velorn/shared";
import { MemoryRouter, Route, Routes, useParams } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore, initialAuthState } from "../../account/auth-store";
import type { ApiClient } from "../../api/api-client";
import { installServices } from "../../api/services";
import { ToastProvider } from "../../design/Toast";
import { BridgeContext } from "../../platform/bridge-context";
import type { PlatformBridge } from "../../platform/platform-bridge";
import { sampleUser } from "../../test/sample-user";
import { dropUnlockedKeys, setUnlockedIdentity } from "../../crypto/unlocked-identity";
import { queryKeys, useInvitedName } from "../workspace-queries";
import { OnboardingWorkspaceScreen } from "./OnboardingWorkspaceScreen";

// The crypto library refuses jsdom's byte arrays; what opens and what does not is the crypto tests' concern.
vi.mock("../../crypto/invitation-name", () => ({
  openInvitationName: (sealed: string | undefined, workspaceId: string) => (sealed === `sealed name of ${workspaceId}` ? "Design API" : null),
}));

const ME = "01890a5d-ac96-774b-bcce-b302099a8058";
const WORKSPACE = "01890a5d-ac96-774b-bcce-b302099a0001";
const INVITE = "01890a5d-ac96-774b-bcce-b302099a0002";
const invite: MyInviteDto = {
  id: INVITE,
  workspaceId: WORKSPACE,
  role: "editor",
  invitedBy: { name: "Ann Alpha", email: "ann@example.com" },
  createdAt: "2026-12-16T10:00:00.000Z",
  expiresAt: "2026-12-23T10:00:00.000Z",
};
const joined = { id: WORKSPACE, role: "editor", memberStatus: "pending_key" } as WorkspaceDto;

let listed: MyInviteDto[] = [];
let asked = 0;
const accepted: string[] = [];
const api = {
  invites: {
    listMine: async () => {
      asked += 1;
      return { invites: listed };
    },
    accept: async (id: string) => {
      accepted.push(id);
      return joined;
    },
  },
  workspaces: { list: async () => ({ workspaces: [joined] }) },
} as unknown as ApiClient;
const bridge = { app: { info: async () => ({ version: "1.0.0" }) } } as unknown as PlatformBridge;

/** The workspace's route, with the name the waiting screen would show in this render. */
function Opened() {
  const workspaceId = useParams().workspaceId!;
  const name = useInvitedName(workspaceId);
  return <p data-testid="opened">opened {workspaceId}{name.isSuccess ? ` named ${String(name.data)}` : ""}</p>;
}

function mount(cache: QueryClient) {
  render(
    <BridgeContext.Provider value={bridge}>
      <QueryClientProvider client={cache}>
        <ToastProvider>
          <MemoryRouter initialEntries={["/onboarding/workspace"]}>
            <Routes>
              <Route path="/onboarding/workspace" element={<OnboardingWorkspaceScreen />} />
              <Route path="/w/:workspaceId" element={<Opened />} />
            </Routes>
          </MemoryRouter>
        </ToastProvider>
      </QueryClientProvider>
    </BridgeContext.Provider>,
  );
}

beforeEach(() => {
  asked = 0;
  accepted.length = 0;
  installServices({ bridge: null as never, api, tokens: null as never, keyOps: null as never, deviceInfo: null as never });
  authStore.setState({ ...initialAuthState(), status: "signedIn", user: sampleUser({ id: ME }) });
});

afterEach(dropUnlockedKeys);

describe("OnboardingWorkspaceScreen's invitations", () => {
  it("asks for the user's invitations as it opens, even over a fresh empty answer, and opens the accepted workspace", async () => {
    listed = [invite];
    const cache = new QueryClient({ defaultOptions: { queries: { staleTime: 60_000, retry: false } } });
    // The header of a workspace the user just left asked a moment ago, before the invitation was sent.
    cache.setQueryData(queryKeys.myInvites(ME), []);
    mount(cache);
    expect(screen.getByText("Create your workspace")).toBeTruthy();
    expect(await screen.findByText("Ann Alpha invited you as editor")).toBeTruthy();
    expect(screen.getByTestId(`invite-row-${INVITE}`).textContent).toContain("The workspace's name shows once you're given access.");
    expect(asked).toBe(1);
    await act(async () => void fireEvent.click(screen.getByTestId(`invite-accept-${INVITE}`)));
    expect(await screen.findByText(`opened ${WORKSPACE} named null`)).toBeTruthy();
    expect(accepted).toEqual([INVITE]);
  });

  // The device keeps the name in its local store, whose read is a round trip that a busy machine makes long.
  it("names the accepted workspace from the first render of its route, without reading the name back", async () => {
    setUnlockedIdentity({ userId: ME, publicKey: "my key", privateKey: new Uint8Array(32) });
    listed = [{ ...invite, sealedName: `sealed name of ${WORKSPACE}` }];
    // As fresh as the page's own cache keeps an answer.
    mount(new QueryClient({ defaultOptions: { queries: { retry: false, staleTime: 10_000 } } }));
    await act(async () => void fireEvent.click(await screen.findByTestId(`invite-accept-${INVITE}`)));
    expect((await screen.findByTestId("opened")).textContent).toBe(`opened ${WORKSPACE} named Design API`);
  });

  it("names the workspace of an invitation whose name opens here, and only that one", async () => {
    const OTHER = "01890a5d-ac96-774b-bcce-b302099a0003";
    setUnlockedIdentity({ userId: ME, publicKey: "my key", privateKey: new Uint8Array(32) });
    listed = [
      { ...invite, sealedName: `sealed name of ${WORKSPACE}` },
      // Another workspace's sealed name, as a server that moved it would hand it over.
      { ...invite, id: OTHER, workspaceId: OTHER, role: "viewer", sealedName: `sealed name of ${WORKSPACE}` },
    ];
    mount(new QueryClient({ defaultOptions: { queries: { retry: false } } }));
    expect((await screen.findByTestId(`invite-row-${INVITE}`)).textContent).toBe("Ann Alpha invited you as editor to the workspace the invitation calls “Design API”AcceptDecline");
    expect(screen.getByTestId(`invite-row-${OTHER}`).textContent).toBe("Ann Alpha invited you as viewerThe workspace's name shows once you're given access.AcceptDecline");
  });

  // The screen has no pulls: a return to the window is when an invitation sent meanwhile can come.
  it("asks again each time the user comes back to the window, however fresh the last answer", async () => {
    listed = [];
    mount(new QueryClient({ defaultOptions: { queries: { staleTime: 60_000, retry: false } } }));
    await act(async () => undefined);
    expect(asked).toBe(1);
    listed = [invite];
    await act(async () => {
      focusManager.setFocused(false);
      focusManager.setFocused(true);
    });
    expect(await screen.findByText("Ann Alpha invited you as editor")).toBeTruthy();
    expect(asked).toBe(2);
    focusManager.setFocused(undefined);
  });

  it("shows no invitation list when there is none", async () => {
    listed = [];
    mount(new QueryClient({ defaultOptions: { queries: { retry: false } } }));
    await act(async () => undefined);
    expect(asked).toBe(1);
    expect(screen.queryByTestId("pending-invitations")).toBeNull();
    expect(screen.getByTestId("onboarding-name")).toBeTruthy();
  });
});
