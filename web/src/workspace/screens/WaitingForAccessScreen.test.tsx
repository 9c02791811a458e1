import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { authStore, initialAuthState } from "../../account/auth-store";
import type { ApiClient } from "../../api/api-client";
import { ApiError } from "../../api/api-error";
import { installServices } from "../../api/services";
import { BridgeContext } from "../../platform/bridge-context";
import type { PlatformBridge } from "../../platform/platform-bridge";
import { sampleUser } from "../../test/sample-user";
import { dropUnlockedKeys, setUnlockedIdentity } from "../../crypto/unlocked-identity";
import { queryKeys } from "../workspace-queries";
import { ACCESS_POLL_MS, WaitingForAccessScreen } from "./WaitingForAccessScreen";

// The crypto library refuses jsdom's byte arrays; the code's digits are the crypto tests' concern.
vi.mock("../../crypto/safety-code", () => ({ shownSafetyCode: (publicKey: string) => `code of ${publicKey}` }));

// What the accepted invitation carried, as the device kept it; keeping and opening it are tested with the real server.
let invitedName: string | null = null;
vi.mock("../invitations/invitation-names", async (original) => ({
  ...(await original<typeof import("../invitations/invitation-names")>()),
  invitedWorkspaceName: async (userId: string, workspaceId: string) => (userId === ME && workspaceId === WORKSPACE ? invitedName : null),
}));

const ME = "01890a5d-ac96-774b-bcce-b302099a8058";
const WORKSPACE = "01890a5d-ac96-774b-bcce-b302099a0001";

/** The server's answers to "my keys of this workspace", one per ask; the last one repeats. */
let answers: (() => Promise<{ keys: { keyVersion: number; sealedKey: string }[] }>)[] = [];
let asked = 0;
const api = {
  workspaceKeys: {
    getMine: (workspaceId: string) => {
      expect(workspaceId).toBe(WORKSPACE);
      return answers[Math.min(asked++, answers.length - 1)]!();
    },
  },
} as unknown as ApiClient;
const bridge = { app: { info: async () => ({ version: "1.0.0" }) } } as unknown as PlatformBridge;

function mount() {
  const client = new QueryClient();
  const refreshed = vi.spyOn(client, "invalidateQueries");
  render(
    <BridgeContext.Provider value={bridge}>
      <QueryClientProvider client={client}>
        <MemoryRouter initialEntries={[`/w/${WORKSPACE}`]}>
          <Routes>
            <Route path="/w/:workspaceId" element={<WaitingForAccessScreen workspaceId={WORKSPACE} elsewhere="/home" />} />
            <Route path="/home" element={<p>home</p>} />
          </Routes>
        </MemoryRouter>
      </QueryClientProvider>
    </BridgeContext.Provider>,
  );
  return { refreshed };
}

const passes = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

beforeEach(() => {
  vi.useFakeTimers();
  asked = 0;
  installServices({ bridge: null as never, api, tokens: null as never, keyOps: null as never, deviceInfo: null as never });
  authStore.setState({ ...initialAuthState(), status: "signedIn", user: sampleUser({ id: ME }) });
});

afterEach(() => {
  vi.useRealTimers();
  dropUnlockedKeys();
  invitedName = null;
});

describe("WaitingForAccessScreen", () => {
  it("asks for the key at once and every ten seconds, and refreshes the workspace list once a key is there", async () => {
    answers = [
      () => Promise.reject(new ApiError(500, "INTERNAL", "down")),
      async () => ({ keys: [] }),
      async () => ({ keys: [{ keyVersion: 1, sealedKey: "c2VhbGVk" }] }),
    ];
    const { refreshed } = mount();
    expect(screen.getByText("Waiting for access…")).toBeTruthy();
    expect(screen.getByText("Checking every few seconds")).toBeTruthy();
    await passes(0);
    expect(asked).toBe(1);
    // A failure and an empty answer both mean the key has not come yet.
    await passes(ACCESS_POLL_MS);
    expect(asked).toBe(2);
    expect(refreshed).not.toHaveBeenCalled();
    await passes(ACCESS_POLL_MS - 1);
    expect(asked).toBe(2);
    await passes(1);
    expect(asked).toBe(3);
    expect(refreshed).toHaveBeenCalledWith({ queryKey: queryKeys.workspaces(ME) });
  });

  it("stops asking when it goes away, and leads to another workspace", async () => {
    answers = [async () => ({ keys: [] })];
    mount();
    await passes(0);
    fireEvent.click(screen.getByTestId("waiting-for-access-home"));
    expect(screen.getByText("home")).toBeTruthy();
    await passes(ACCESS_POLL_MS * 3);
    expect(asked).toBe(1);
  });

  it("shows the user's own safety code, the one an admin sees beside their name, and how to compare it", async () => {
    answers = [async () => ({ keys: [] })];
    const publicKey = `${"M".repeat(43)}=`;
    setUnlockedIdentity({ userId: ME, publicKey, privateKey: new Uint8Array(32) });
    mount();
    await passes(0);
    expect(screen.getByTestId("waiting-safety-code-digits").textContent).toBe(`code of ${publicKey}`);
    expect(screen.getByTestId("waiting-safety-code").textContent).toContain("Read this one out to them over a call or in person");
  });

  it.each([
    ["the name its invitation carried", "Design API", "You joined the workspace the invitation calls “Design API”. Its contents are end-to-end encrypted"],
    ["no name when the invitation carried none", null, "You joined this workspace. Its contents are end-to-end encrypted"],
  ])("names the workspace by %s", async (_, name, text) => {
    answers = [async () => ({ keys: [] })];
    invitedName = name;
    mount();
    await passes(0);
    expect(screen.getByTestId("waiting-for-access").textContent).toContain(text);
  });
});
