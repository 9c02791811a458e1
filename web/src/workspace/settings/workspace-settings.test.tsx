import { bytesToBase64, cryptoLib, type InviteDto, type MemberDto, type WorkspaceDto, type WorkspaceRole } from "@velorn/shared";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import type { ReactElement } from "react";
import { MemoryRouter } from "react-router-dom";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { beforeAll, beforeEach, describe, expect, it } from "vitest";
import { authStore, initialAuthState } from "../../account/auth-store";
import type { ApiClient } from "../../api/api-client";
import { ApiError } from "../../api/api-error";
import { installServices } from "../../api/services";
import { ToastProvider } from "../../design/Toast";
import { TooltipProvider } from "../../design/Tooltip";
import { sampleUser } from "../../test/sample-user";
import { safetyCode } from "../../crypto/safety-code";
import { setUnlockedIdentity } from "../../crypto/unlocked-identity";
import { createMemoryLocalStore } from "../../platform/memory-local-store";
import { resetLocalStoreHandle } from "../../platform/local-store";
import type { PlatformBridge } from "../../platform/platform-bridge";
import { InviteDialog } from "../dialogs/InviteDialog";
import { queryKeys } from "../workspace-queries";
import { WorkspaceSettingsDialog } from "./WorkspaceSettingsDialog";

// The dialogs over a client whose answers each case sets; what the user may do follows from their role.
const ME = "01890a5d-ac96-774b-bcce-b302099a8058";
const WORKSPACE = "01890a5d-ac96-774b-bcce-b302099a0001";
let memberList: MemberDto[] = [];
let pendingInvites: InviteDto[] = [];
let invited: string[] = [];
let refuse: Record<string, ApiError> = {};

function member(userId: string, role: WorkspaceRole, name: string, status: MemberDto["status"] = "active"): MemberDto {
  return { userId, role, name, status, email: `${name.toLowerCase() || userId.slice(-4)}@example.com`, joinedAt: "2026-01-01T00:00:00.000Z", publicKey: null };
}

const api = {
  members: { list: async () => ({ members: memberList }) },
  invites: {
    listForWorkspace: async () => ({ invites: pendingInvites }),
    create: async (_workspaceId: string, { email }: { email: string }) => {
      if (refuse[email]) throw refuse[email];
      invited.push(email);
      return {} as InviteDto;
    },
  },
} as unknown as ApiClient;

function workspace(role: WorkspaceRole): WorkspaceDto {
  return {
    id: WORKSPACE,
    name: { v: 1, kv: 1, nonce: "A".repeat(32), data: "AAAA" },
    ownerId: ME,
    role,
    memberStatus: "active",
    currentKeyVersion: 1,
    itemSeq: 0,
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
  };
}

function renderUi(ui: ReactElement, client = new QueryClient({ defaultOptions: { queries: { retry: false } } })) {
  return render(
    <MemoryRouter>
      <QueryClientProvider client={client}>
        <TooltipProvider>
          <ToastProvider>{ui}</ToastProvider>
        </TooltipProvider>
      </QueryClientProvider>
    </MemoryRouter>,
  );
}

beforeEach(() => {
  // The Members tab checks the listed keys against the device's pins, so the page has a local store.
  const store = createMemoryLocalStore();
  resetLocalStoreHandle();
  installServices({ bridge: { localStore: { open: async () => store } } as unknown as PlatformBridge, api, tokens: null as never, keyOps: null as never, deviceInfo: null as never });
  authStore.setState({ ...initialAuthState(), status: "signedIn", user: sampleUser({ id: ME }) });
  invited = [];
  refuse = {};
  pendingInvites = [];
});

async function openMembers(role: WorkspaceRole) {
  renderUi(<WorkspaceSettingsDialog open onOpenChange={() => {}} workspace={workspace(role)} onExport={() => {}} />);
  fireEvent.mouseDown(screen.getByTestId("workspace-settings-members"));
  await waitFor(() => expect(screen.getAllByTestId("member-row").length).toBe(memberList.length));
  return screen.getAllByTestId("member-row").map((row) => ({
    name: within(row).getByText(/./, { selector: ".vn-workspace-settings__primary" }).textContent,
    picker: within(row).queryByTestId("member-role") !== null,
    leave: within(row).queryByTestId("member-leave") !== null,
    actions: within(row).queryByTestId("member-actions") !== null,
  }));
}

describe("the Members tab", () => {
  it.each([
    {
      role: "owner" as const,
      rows: [
        { name: "Me (you)", picker: false, leave: false, actions: false },
        { name: "Ada", picker: true, leave: false, actions: true },
        { name: "Bob", picker: true, leave: false, actions: true },
        { name: "Cy", picker: true, leave: false, actions: true },
      ],
    },
    {
      role: "admin" as const,
      rows: [
        { name: "Olga", picker: false, leave: false, actions: false },
        { name: "Ada", picker: false, leave: false, actions: false },
        { name: "Me (you)", picker: false, leave: true, actions: false },
        { name: "Bob", picker: true, leave: false, actions: true },
        { name: "Cy", picker: true, leave: false, actions: true },
      ],
    },
    {
      role: "editor" as const,
      rows: [
        { name: "Olga", picker: false, leave: false, actions: false },
        { name: "Ada", picker: false, leave: false, actions: false },
        { name: "Bob", picker: false, leave: false, actions: false },
        { name: "Me (you)", picker: false, leave: true, actions: false },
        { name: "Cy", picker: false, leave: false, actions: false },
      ],
    },
  ])("as $role, sorted by role and name, offers only what the role may do", async ({ role, rows }) => {
    memberList = [
      member("01890a5d-ac96-774b-bcce-b30209900003", "viewer", "Cy"),
      member("01890a5d-ac96-774b-bcce-b30209900002", "editor", "Bob", "pending_key"),
      member("01890a5d-ac96-774b-bcce-b30209900001", "admin", "Ada"),
      member(ME, role, "Me"),
      ...(role === "owner" ? [] : [member("01890a5d-ac96-774b-bcce-b30209900009", "owner", "Olga")]),
    ];
    expect(await openMembers(role)).toEqual(rows);
    expect(screen.getAllByText("Waiting for access")).toHaveLength(1);
    expect(screen.queryByTestId("workspace-settings-invites") !== null).toBe(role !== "editor");
  });

  it("offers ownership only to an admin who holds the key", async () => {
    memberList = [
      member(ME, "owner", "Me"),
      member("01890a5d-ac96-774b-bcce-b30209900001", "admin", "Ada"),
      member("01890a5d-ac96-774b-bcce-b30209900002", "admin", "Bea", "pending_key"),
      member("01890a5d-ac96-774b-bcce-b30209900003", "editor", "Cy"),
    ];
    await openMembers("owner");
    const offered: Record<string, string[]> = {};
    for (const row of screen.getAllByTestId("member-row").slice(1)) {
      const name = row.querySelector(".vn-workspace-settings__primary")!.textContent!;
      fireEvent.keyDown(within(row).getByTestId("member-actions"), { key: "Enter" });
      const menu = await screen.findByRole("menu");
      offered[name] = within(menu).getAllByRole("menuitem").map((item) => item.textContent!);
      fireEvent.keyDown(menu, { key: "Escape" });
      await waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    }
    expect(offered).toEqual({
      Ada: ["Transfer ownership", "Remove from workspace"],
      Bea: ["Remove from workspace"],
      Cy: ["Remove from workspace"],
    });
  });
});

describe("members' keys in the Members tab", () => {
  beforeAll(readyCrypto);
  const key = (letter: string) => `${letter.repeat(43)}=`;
  const realKey = () => bytesToBase64(cryptoLib().crypto_box_keypair().publicKey);
  const BOB = "01890a5d-ac96-774b-bcce-b30209900002";
  const ADA = "01890a5d-ac96-774b-bcce-b30209900001";
  const rowOf = (name: string) => screen.getAllByTestId("member-row").find((row) => row.textContent!.includes(name))!;
  const marks = (name: string) =>
    ["member-grant", "member-key-confirm", "member-key-changed", "member-key-code"].filter((testId) => within(rowOf(name)).queryByTestId(testId) !== null);

  beforeEach(() => {
    // One device's local store for the whole case, where the member keys are pinned.
    const store = createMemoryLocalStore();
    const bridge = { localStore: { open: async () => store } } as unknown as PlatformBridge;
    resetLocalStoreHandle();
    installServices({ bridge, api, tokens: null as never, keyOps: null as never, deviceInfo: null as never });
    setUnlockedIdentity({ userId: ME, publicKey: key("M"), privateKey: new Uint8Array(32) });
  });

  it.each([
    { role: "owner" as const, bob: ["member-grant", "member-key-code"] },
    { role: "admin" as const, bob: ["member-grant", "member-key-code"] },
    { role: "editor" as const, bob: [] },
  ])("as $role, offers a waiting member's grant beside their safety code only to who may grant", async ({ role, bob }) => {
    memberList = [
      { ...member(BOB, "editor", "Bob", "pending_key"), publicKey: key("B") },
      { ...member(ADA, "viewer", "Ada"), publicKey: key("A") },
      member(ME, role, "Me"),
    ];
    await openMembers(role);
    expect([marks("Bob"), marks("Ada")]).toEqual([bob, []]);
  });

  it.each([
    { listed: "this device's key", listedKey: (own: string) => own, warned: false },
    { listed: "another key", listedKey: () => realKey(), warned: true },
    { listed: "no key", listedKey: () => null, warned: true },
  ])("shows the user's own code from the key this device unlocked, and warns when the server lists $listed", async ({ listedKey, warned }) => {
    const own = realKey();
    const listed = listedKey(own);
    setUnlockedIdentity({ userId: ME, publicKey: own, privateKey: new Uint8Array(32) });
    memberList = [{ ...member(ADA, "viewer", "Ada"), publicKey: realKey() }, { ...member(ME, "owner", "Me"), publicKey: listed }];
    await openMembers("owner");
    expect(within(rowOf("Me")).queryByTestId("member-own-key-differs") !== null).toBe(warned);
    expect(within(rowOf("Ada")).queryByTestId("member-own-key-differs")).toBeNull();
    fireEvent.focus(within(rowOf("Me")).getByTestId("member-safety-code"));
    expect((await screen.findAllByText(safetyCode(own))).length).toBeGreaterThan(0);
    if (listed !== null && listed !== own) expect(screen.queryAllByText(safetyCode(listed))).toEqual([]);
  });

  it("marks a member whose key changed since this device first saw it, until someone confirms the new key", async () => {
    memberList = [{ ...member(ADA, "viewer", "Ada"), publicKey: key("A") }, member(ME, "owner", "Me")];
    const first = renderUi(<WorkspaceSettingsDialog open onOpenChange={() => {}} workspace={workspace("owner")} onExport={() => {}} initialTab="members" />);
    await waitFor(() => expect(screen.getAllByTestId("member-row")).toHaveLength(2));
    expect(marks("Ada")).toEqual([]);
    first.unmount();

    memberList = [{ ...member(ADA, "viewer", "Ada"), publicKey: key("C") }, member(ME, "owner", "Me")];
    renderUi(<WorkspaceSettingsDialog open onOpenChange={() => {}} workspace={workspace("owner")} onExport={() => {}} initialTab="members" />);
    await waitFor(() => expect(screen.queryByTestId("member-key-changed")).not.toBeNull());
    expect(screen.getByTestId("member-key-changed").textContent).toBe("This member's encryption key changed");
    expect(marks("Ada")).toEqual(["member-key-confirm", "member-key-changed", "member-key-code"]);
    fireEvent.click(within(rowOf("Ada")).getByTestId("member-key-confirm"));
    await waitFor(() => expect(screen.queryByTestId("member-key-changed")).toBeNull());
    expect(marks("Ada")).toEqual([]);
  });
});

describe("the Invites tab", () => {
  it("drops an invitation from the open tab once its invitee shows among the members", async () => {
    const ben = member("01890a5d-ac96-774b-bcce-b30209900002", "editor", "Ben", "pending_key");
    pendingInvites = [
      {
        id: "01890a5d-ac96-774b-bcce-b30209900102",
        workspaceId: WORKSPACE,
        email: ben.email,
        role: "editor",
        invitedBy: { name: "Me", email: "me@example.com" },
        status: "pending",
        createdAt: "2026-01-01T00:00:00.000Z",
        expiresAt: "2026-01-08T00:00:00.000Z",
      },
    ];
    const client = new QueryClient({ defaultOptions: { queries: { retry: false } } });
    client.setQueryData(queryKeys.members(WORKSPACE), [member(ME, "owner", "Me")]);
    renderUi(<WorkspaceSettingsDialog open onOpenChange={() => {}} workspace={workspace("owner")} onExport={() => {}} />, client);
    fireEvent.mouseDown(screen.getByTestId("workspace-settings-invites"));
    expect((await screen.findByTestId("invite-row")).textContent).toContain(ben.email);

    // Ben accepted on his device; the owner's key check, a minute later, finds him waiting for the key.
    pendingInvites = [];
    act(() => void client.setQueryData(queryKeys.members(WORKSPACE), [member(ME, "owner", "Me"), ben]));
    expect(await screen.findByText("No pending invites.")).toBeTruthy();
  });
});

describe("the delete confirmation", () => {
  it("stays disabled until the typed text is the displayed name exactly", async () => {
    memberList = [];
    renderUi(<WorkspaceSettingsDialog open onOpenChange={() => {}} workspace={workspace("owner")} onExport={() => {}} />);
    fireEvent.click(screen.getByTestId("workspace-settings-delete"));
    const shown = (screen.getByTestId("workspace-settings-name") as HTMLInputElement).value;
    const submit = () => (screen.getByTestId("workspace-delete-confirm-submit") as HTMLButtonElement).disabled;
    for (const typed of ["", shown.toLowerCase(), ` ${shown}`, `${shown} `, shown.slice(0, -1)]) {
      fireEvent.change(screen.getByTestId("workspace-delete-name"), { target: { value: typed } });
      expect(submit()).toBe(true);
    }
    fireEvent.change(screen.getByTestId("workspace-delete-name"), { target: { value: shown } });
    expect(submit()).toBe(false);
  });

  it("is not offered to an admin", () => {
    renderUi(<WorkspaceSettingsDialog open onOpenChange={() => {}} workspace={workspace("admin")} onExport={() => {}} />);
    expect(screen.queryByTestId("workspace-settings-delete")).toBeNull();
    expect(screen.getByTestId("workspace-settings-save")).toBeTruthy();
  });
});

describe("the invite dialog", () => {
  const chips = () => screen.queryAllByTestId("invite-chip").map((chip) => [chip.textContent, chip.dataset.invalid === "true"]);
  const sendDisabled = () => (screen.getByTestId("invite-send") as HTMLButtonElement).disabled;

  it("splits pasted addresses, marks an invalid one and will not send", () => {
    renderUi(<InviteDialog open onOpenChange={() => {}} workspaceId={WORKSPACE} role="owner" />);
    fireEvent.paste(screen.getByTestId("invite-input"), { clipboardData: { getData: () => "ADA@Example.com; bob@example.com; carol@localhost" } });
    expect(chips()).toEqual([["ada@example.com", false], ["bob@example.com", false], ["carol@localhost", true]]);
    expect(screen.getByTestId("invite-invalid").textContent).toBe("Not a valid email: carol@localhost");
    expect(sendDisabled()).toBe(true);
  });

  it("says at most 20 with a further address typed after 20 chips", () => {
    renderUi(<InviteDialog open onOpenChange={() => {}} workspaceId={WORKSPACE} role="admin" />);
    const twenty = Array.from({ length: 20 }, (_, index) => `p${index}@example.com`).join(", ");
    fireEvent.change(screen.getByTestId("invite-input"), { target: { value: `${twenty}, one.more@example.com` } });
    expect(chips()).toHaveLength(20);
    expect(screen.getByTestId("invite-too-many").textContent).toBe("At most 20 at a time.");
    expect(sendDisabled()).toBe(true);
  });

  it("sends what it can, keeps only the refused address as a chip and says why", async () => {
    refuse = { "taken@example.com": new ApiError(409, "CONFLICT", "Already invited") };
    renderUi(<InviteDialog open onOpenChange={() => {}} workspaceId={WORKSPACE} role="owner" />);
    fireEvent.change(screen.getByTestId("invite-input"), { target: { value: "new@example.com taken@example.com" } });
    expect(sendDisabled()).toBe(false);
    await act(async () => fireEvent.click(screen.getByTestId("invite-send")));
    await waitFor(() => expect(screen.getByTestId("invite-failures")).toBeTruthy());
    expect(invited).toEqual(["new@example.com"]);
    expect(screen.getByTestId("invite-failures").textContent).toBe("taken@example.com is already a member or already invited");
    expect(chips()).toEqual([["taken@example.com", false]]);
    expect((screen.getByTestId("invite-input") as HTMLInputElement).value).toBe("");
    expect(screen.getByTestId("toast").textContent).toContain("1 invite sent");
  });
});
