// @vitest-environment node
import { base64Codec, cryptoLib, keyOpsInThread, type MemberDto, type MyInviteDto, type RequestPayload, type WorkspaceItemDto } from "@velorn/shared";
import { readyCrypto } from "@velorn/shared/crypto/testing/ready-crypto";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { userCache } from "../api/user-cache";
import { installServices } from "../api/services";
import { sharedKeyRing } from "../crypto/key-ring";
import { setUnlockedIdentity } from "../crypto/unlocked-identity";
import { openLocalStore, resetLocalStoreHandle } from "../platform/local-store";
import { createLocalStoreOpener } from "../platform/local-store-opener";
import type { PlatformBridge } from "../platform/platform-bridge";
import { getSyncEngine } from "../app/sync-engines";
import { disposeAllSyncEngines, openSyncEngine } from "../sync/sync-registry";
import { REPLAYED_ITEM_MESSAGE } from "../sync/envelope-ledger";
import type { ItemErrorEvent } from "../sync/sync-types";
import { createInstallation, serverHook, signUpThrough, startDevServer, testAppInfo, type Installation, type RunningServer } from "../test/dev-server";
import { historyEntry, mapSecureStore, withFailingKv } from "../test/local-store-fixtures";
import { installPageStorage } from "../test/page-services";
import { SqliteFileDatabase } from "../test/sqlite-file-database";
import { needsConfirmation } from "../crypto/member-key-pins";
import { keyPinStore, memberKeyPinStore, PinStoreError } from "../crypto/pin-store";
import { authStore } from "../account/auth-store";
import { generateWorkspaceKey, openWorkspaceKey, sealWorkspaceKey } from "../crypto/workspace-keys";
import { invitationLabel } from "./invitations/invitation-label";
import { acceptInvitation, checkInvitedName, invitationFor, invitedWorkspaceName, myInvitations } from "./invitations/invitation-names";
import { sealInvitationName } from "../crypto/invitation-name";
import { confirmMember, grantAccess, grantPendingMembers } from "./key-grants";
import { openPendingLink } from "./open-pending-link";
import { pendingLinkStore, setPendingLink } from "./pending-link-store";
import { tabActions, tabsStore } from "./tabs-store";
import { answerLostWorkspace, forgetWorkspaceLocally, settleMissingWorkspace } from "./lost-access";
import { lostWorkspaceStore } from "./lost-workspace-questions";
import { createWorkspace, deleteWorkspace, fetchWorkspaces, leaveWorkspace, renameWorkspace } from "./workspace-operations";
import { ENCRYPTED_WORKSPACE_LABEL, workspaceDisplayName } from "./workspace-name";
import { getServices } from "../api/services";
import { responseStateOf, setResponseState } from "../requests/response-state";

// Two people, each on a device of their own with a real SQLite local store, share a workspace
// through the real development server; each step runs the client code of the person acting.
interface Person {
  app: Installation;
  userId: string;
  email: string;
  publicKey: string;
  privateKey: Uint8Array;
  db: SqliteFileDatabase;
  secureStore: ReturnType<typeof mapSecureStore>;
}

let server: RunningServer;
let owner: Person;
let guest: Person;

async function person(): Promise<Person> {
  const app = createInstallation(server);
  const { signedIn } = await signUpThrough(server, app);
  const { privateKey, recoveryWords: _words, ...keys } = await keyOpsInThread.generate(signedIn.user.id, "a long encryption passphrase");
  const record = await app.api.keys.setUp(keys);
  return { app, userId: signedIn.user.id, email: signedIn.user.email, publicKey: record.publicKey, privateKey, db: new SqliteFileDatabase(), secureStore: mapSecureStore() };
}

/**
 * Makes the page belong to `who`: their client, their unlocked key pair, their local store, an empty
 * key ring. `failKv` makes the store's kv reads of the matching keys fail.
 */
function actAs(who: Person, failKv?: (key: string) => boolean): void {
  disposeAllSyncEngines();
  resetLocalStoreHandle();
  sharedKeyRing.clear();
  const bridge = {
    secureStore: who.secureStore,
    app: testAppInfo,
    localStore: failingOpener(createLocalStoreOpener({ secureStore: who.secureStore, loadDatabase: async () => who.db }), failKv),
  } as unknown as PlatformBridge;
  installServices({ bridge, api: who.app.api, tokens: who.app.tokens, keyOps: keyOpsInThread, deviceInfo: who.app.device });
  setUnlockedIdentity({ userId: who.userId, publicKey: who.publicKey, privateKey: who.privateKey.slice() });
}

function failingOpener(opener: PlatformBridge["localStore"], failKv?: (key: string) => boolean): PlatformBridge["localStore"] {
  if (!failKv) return opener;
  return {
    open: async (userId) => {
      const { store, failing } = withFailingKv(await opener.open(userId), failKv);
      failing.add("get");
      return store;
    },
  };
}

/** As the app opens a workspace: the list (which opens its keys) first, then its engine. */
async function loadedEngine(who: Person, workspaceId: string) {
  await fetchWorkspaces(who.userId);
  const engine = getSyncEngine(workspaceId, who.userId);
  await engine.settled();
  await engine.pull();
  return engine;
}

const listed = async (who: Person, workspaceId: string) => (await fetchWorkspaces(who.userId)).find((workspace) => workspace.id === workspaceId);

let workspaceId: string;
let requestId: string;

beforeAll(async () => {
  await readyCrypto();
  installPageStorage();
  server = await startDevServer();
  owner = await person();
  guest = await person();
});

afterAll(async () => {
  disposeAllSyncEngines();
  resetLocalStoreHandle();
  for (const who of [owner, guest]) who?.db.close();
  await server?.close();
});

describe("sharing a workspace through the real server", () => {
  it("creates and renames with an encrypted name, and shows the name only to those who hold the key", async () => {
    actAs(owner);
    const created = await createWorkspace("  Team API ");
    workspaceId = created.id;
    expect(created).toMatchObject({ role: "owner", memberStatus: "active", currentKeyVersion: 1 });
    expect(JSON.stringify(created.name)).not.toContain("Team API");
    expect(workspaceDisplayName(created)).toBe("Team API");
    expect(workspaceDisplayName(await renameWorkspace(workspaceId, "Shop API"))).toBe("Shop API");

    // A fresh page opens the name with the keys the list loads.
    actAs(owner);
    expect(workspaceDisplayName((await listed(owner, workspaceId))!)).toBe("Shop API");

    const engine = await loadedEngine(owner, workspaceId);
    const collection = engine.createCollection("Orders");
    requestId = engine.createRequest(collection.id, { name: "List orders", url: "https://shop.test/orders" }).id;
    await engine.flush();
  });

  it("falls back to the device's list only when the server cannot be reached", async () => {
    actAs(owner);
    await fetchWorkspaces(owner.userId);
    actAs(owner);
    await serverHook(server, "POST", "/__test/faults", { drop: { pathPrefix: "/v1/workspaces", count: 2 } });
    const offline = await listed(owner, workspaceId);
    expect(offline && workspaceDisplayName(offline)).toBe("Shop API");

    await serverHook(server, "POST", "/__test/faults", { fail: { pathPrefix: "/v1/workspaces", count: 1, status: 503 } });
    await expect(fetchWorkspaces(owner.userId)).rejects.toMatchObject({ status: 503 });
    await serverHook(server, "DELETE", "/__test/faults");
  });

  it("invites, accepts, grants the key with the owner's client, and lets the guest open the owner's request", async () => {
    actAs(owner);
    await owner.app.api.invites.create(workspaceId, { email: guest.email, role: "editor" });

    actAs(guest);
    const [invite] = (await guest.app.api.invites.listMine()).invites;
    expect(invite).toMatchObject({ workspaceId, role: "editor" });
    expect(await guest.app.api.invites.accept(invite!.id)).toMatchObject({ id: workspaceId, memberStatus: "pending_key" });
    const waiting = await listed(guest, workspaceId);
    expect(waiting?.memberStatus).toBe("pending_key");
    expect(workspaceDisplayName(waiting!)).toBe(ENCRYPTED_WORKSPACE_LABEL);

    // The owner's minute check finds the guest but grants nothing until the owner confirms them.
    actAs(owner);
    const round = await grantPendingMembers(workspaceId);
    expect(round).toMatchObject({ granted: 0, skipped: [] });
    const shown = round.members.find((member) => member.userId === guest.userId)!;
    expect(needsConfirmation(shown)).toBe(true);
    expect(await grantAccess(workspaceId, shown)).toEqual({ granted: 1, skipped: [] });
    // The guest holds the key now, so nothing is offered again.
    expect(await grantPendingMembers(workspaceId)).toMatchObject({ granted: 0, skipped: [] });

    actAs(guest);
    const joined = await listed(guest, workspaceId);
    expect(joined?.memberStatus).toBe("active");
    expect(workspaceDisplayName(joined!)).toBe("Shop API");
    const engine = await loadedEngine(guest, workspaceId);
    expect((engine.get(requestId)?.payload as RequestPayload | undefined)?.url).toBe("https://shop.test/orders");
  });

  it("opens a shared link's item, and gives up on one another member deleted only after a pull", async () => {
    actAs(owner);
    const ownerEngine = await loadedEngine(owner, workspaceId);
    const doomed = ownerEngine.createRequest(ownerEngine.get(requestId)!.parentId!, { name: "Soon gone" });
    await ownerEngine.flush();
    ownerEngine.remove(doomed.id);
    await ownerEngine.flush();

    actAs(guest);
    await fetchWorkspaces(guest.userId);
    const engine = getSyncEngine(workspaceId, guest.userId);
    await engine.settled();
    const pulls = guest.app.sent.length;
    const cases = [
      { link: { workspaceId: "01890a5d-ac96-774b-bcce-b302099aaaaa", itemId: requestId }, outcome: "none", stays: true },
      { link: { workspaceId, itemId: doomed.id }, outcome: "unavailable", stays: false },
      { link: { workspaceId, itemId: requestId }, outcome: "opened", stays: false },
    ] as const;
    for (const { link, outcome, stays } of cases) {
      setPendingLink(link);
      expect(await openPendingLink(engine, guest.userId, workspaceId)).toBe(outcome);
      expect(pendingLinkStore.getState().link).toEqual(stays ? link : null);
    }
    expect(guest.app.sent.slice(pulls).filter((sent) => sent.startsWith(`GET /v1/workspaces/${workspaceId}/items`)).length).toBeGreaterThan(0);
    expect(tabsStore.getState().byWorkspace[workspaceId]).toMatchObject({ open: [requestId], active: requestId });
    setPendingLink(null);
  });

  it("refuses the guest's edits once the owner makes them a viewer", async () => {
    actAs(owner);
    expect(await owner.app.api.members.updateRole(workspaceId, guest.userId, "viewer")).toMatchObject({ role: "viewer" });

    actAs(guest);
    expect((await listed(guest, workspaceId))?.role).toBe("viewer");
    const engine = await loadedEngine(guest, workspaceId);
    const refused: ItemErrorEvent[] = [];
    engine.onError((event) => refused.push(event));
    engine.rename(requestId, "Renamed by a viewer");
    await engine.flush();
    expect(refused.map((event) => [event.id, event.code])).toEqual([[requestId, "FORBIDDEN"]]);

    actAs(owner);
    const ownerView = await loadedEngine(owner, workspaceId);
    expect((ownerView.get(requestId)?.payload as RequestPayload).name).toBe("List orders");
  });

  it("forgets the workspace's local data on the device of a member who was removed", async () => {
    actAs(guest);
    await loadedEngine(guest, workspaceId);
    const store = await openLocalStore(guest.userId, getServices().bridge);
    expect((await store.persistence.loadItems(workspaceId)).map((item) => item.id)).toContain(requestId);
    expect(await userCache.workspaceKeys(guest.userId, workspaceId)).not.toBeNull();

    actAs(owner);
    await owner.app.api.members.remove(workspaceId, guest.userId);

    actAs(guest);
    expect(await listed(guest, workspaceId)).toBeUndefined();
    await forgetWorkspaceLocally(guest.userId, workspaceId);
    expect(sharedKeyRing.has(workspaceId)).toBe(false);
    const after = await openLocalStore(guest.userId, getServices().bridge);
    expect(await after.persistence.loadItems(workspaceId)).toEqual([]);
    expect(await after.persistence.getLastSeq(workspaceId)).toBe(0);
    expect(await userCache.workspaceKeys(guest.userId, workspaceId)).toBeNull();
  });

  it.each([
    { case: "the guest leaves", who: () => guest, gone: (id: string) => leaveWorkspace(guest.userId, id) },
    { case: "the owner deletes it", who: () => owner, gone: (id: string) => deleteWorkspace(owner.userId, id) },
  ])("keeps nothing of a workspace on the device once $case", async ({ who, gone }) => {
    actAs(owner);
    const shared = await createWorkspace("Short-lived");
    const ownerEngine = await loadedEngine(owner, shared.id);
    ownerEngine.createCollection("Kept nowhere");
    await ownerEngine.flush();
    await owner.app.api.invites.create(shared.id, { email: guest.email, role: "editor" });
    actAs(guest);
    const invite = (await guest.app.api.invites.listMine()).invites.find((each) => each.workspaceId === shared.id)!;
    await guest.app.api.invites.accept(invite.id);
    actAs(owner);
    await grantPendingMembers(shared.id);

    const leaving = who();
    actAs(leaving);
    const engine = await loadedEngine(leaving, shared.id);
    await engine.settled();
    const store = await openLocalStore(leaving.userId, getServices().bridge);
    expect(await store.persistence.loadItems(shared.id)).not.toEqual([]);
    await gone(shared.id);
    expect([openSyncEngine(shared.id), sharedKeyRing.has(shared.id)]).toEqual([undefined, false]);
    expect(await store.persistence.loadItems(shared.id)).toEqual([]);
    expect(await store.persistence.getLastSeq(shared.id)).toBe(0);
    expect(await userCache.workspaceKeys(leaving.userId, shared.id)).toBeNull();
  });
});

describe("granting the key while the server lies about the members", () => {
  let carol: Person;
  let teamId: string;
  const attackerKey = () => base64Codec.encode(cryptoLib().crypto_box_keypair().publicKey);
  const grantsSent = (who: Person) => who.app.sent.filter((sent) => sent === `POST /v1/workspaces/${teamId}/keys`).length;
  const listedMembers = new RegExp("^/v1/workspaces/[^/]+/members$");

  beforeAll(async () => {
    carol = await person();
    actAs(owner);
    teamId = (await createWorkspace("Lied about")).id;
    await owner.app.api.invites.create(teamId, { email: carol.email, role: "editor" });
    actAs(carol);
    const [invite] = (await carol.app.api.invites.listMine()).invites.filter((each) => each.workspaceId === teamId);
    await carol.app.api.invites.accept(invite!.id);
  });

  afterEach(() => {
    owner.app.lies.length = 0;
  });
  afterAll(() => carol?.db.close());

  it("grants nothing to a member the server made up, nor to a confirmed member whose key it swapped", async () => {
    actAs(owner);
    const { members } = await owner.app.api.members.list(teamId);
    const realCarol = members.find((member) => member.userId === carol.userId)!;
    await confirmMember(teamId, realCarol);
    const madeUp: MemberDto = { ...realCarol, userId: "01890a5d-ac96-774b-bcce-b30209901234", email: "mallory@example.com", publicKey: attackerKey() };
    const swappedKey = attackerKey();
    owner.app.lies.push({
      method: "GET",
      path: listedMembers,
      reply: (real) => ({
        members: [...real.members.map((member: MemberDto) => (member.userId === carol.userId ? { ...member, publicKey: swappedKey } : member)), madeUp],
      }),
    });

    const sentBefore = grantsSent(owner);
    const round = await grantPendingMembers(teamId);
    expect(round.granted).toBe(0);
    expect(grantsSent(owner)).toBe(sentBefore);
    const reviewed = Object.fromEntries(round.members.map((member) => [member.userId, member]));
    expect(reviewed[carol.userId]).toMatchObject({ keyChanged: true, confirmed: false });
    expect(reviewed[madeUp.userId]).toMatchObject({ keyChanged: false, confirmed: false });
    expect([reviewed[carol.userId]!, reviewed[madeUp.userId]!].every(needsConfirmation)).toBe(true);
  });

  it("grants nothing and keeps the confirmed pins when the device cannot read them while the server swaps a key", async () => {
    owner.app.lies.push({
      method: "GET",
      path: listedMembers,
      reply: (real) => ({ members: real.members.map((member: MemberDto) => (member.userId === carol.userId ? { ...member, publicKey: attackerKey() } : member)) }),
    });
    actAs(owner, (key) => key.startsWith("memberKeyPins."));
    const sentBefore = grantsSent(owner);
    await expect(grantPendingMembers(teamId)).rejects.toBeInstanceOf(PinStoreError);
    await expect(confirmMember(teamId, { userId: carol.userId, email: carol.email, publicKey: attackerKey() })).rejects.toBeInstanceOf(PinStoreError);
    expect(grantsSent(owner)).toBe(sentBefore);

    actAs(owner);
    expect((await memberKeyPinStore.read(owner.userId, teamId))?.[carol.userId]).toEqual({ publicKey: carol.publicKey, confirmed: true, email: carol.email });
  });

  it("asks again on a second device of the same owner, and grants the confirmed key on the device that confirmed it", async () => {
    const ownerElsewhere: Person = { ...owner, db: new SqliteFileDatabase(), secureStore: mapSecureStore() };
    try {
      actAs(ownerElsewhere);
      const elsewhere = await grantPendingMembers(teamId);
      expect(elsewhere.granted).toBe(0);
      expect(needsConfirmation(elsewhere.members.find((member) => member.userId === carol.userId)!)).toBe(true);
    } finally {
      ownerElsewhere.db.close();
    }

    // The first device confirmed Carol's real key before; with the server honest again she gets the key.
    actAs(owner);
    expect(await grantPendingMembers(teamId)).toMatchObject({ granted: 1, skipped: [] });
    const ownerKey = sharedKeyRing.current(teamId)!.key.slice();
    actAs(carol);
    expect((await listed(carol, teamId))?.memberStatus).toBe("active");
    const [sealed] = (await carol.app.api.workspaceKeys.getMine(teamId)).keys;
    expect(openWorkspaceKey(sealed!.sealedKey, carol.publicKey, carol.privateKey)).toEqual(ownerKey);
  });
});

describe("losing a workspace while the server lies about it", () => {
  let dave: Person;
  let lostId: string;
  beforeAll(async () => {
    dave = await person();
    actAs(owner);
    lostId = (await createWorkspace("Lost and found")).id;
    await owner.app.api.invites.create(lostId, { email: dave.email, role: "editor" });
    actAs(dave);
    const invite = (await dave.app.api.invites.listMine()).invites.find((each) => each.workspaceId === lostId)!;
    await dave.app.api.invites.accept(invite.id);
    actAs(owner);
    const waiting = (await grantPendingMembers(lostId)).members.find((member) => member.userId === dave.userId)!;
    await grantAccess(lostId, waiting);
  });

  afterEach(async () => {
    dave.app.lies.length = 0;
    authStore.setState({ user: null });
    await serverHook(server, "DELETE", "/__test/faults");
  });
  afterAll(() => dave?.db.close());

  const omitFromList = { method: "GET", path: /^\/v1\/workspaces$/, reply: (real: any) => ({ workspaces: real.workspaces.filter((each: { id: string }) => each.id !== lostId) }) };
  const denyWorkspace = (status: number) => ({
    method: "GET",
    path: new RegExp(`^/v1/workspaces/${lostId}$`),
    status,
    reply: () => ({ error: { code: status === 404 ? "WORKSPACE_NOT_FOUND" : "FORBIDDEN", message: "No access." } }),
  });

  const forgedKey = () => ({
    method: "GET",
    path: new RegExp(`^/v1/workspaces/${lostId}/keys/me$`),
    reply: () => ({ keys: [{ keyVersion: 1, sealedKey: sealWorkspaceKey(generateWorkspaceKey(), dave.publicKey) }] }),
  });

  /** Dave edits while his edits cannot reach the server. */
  async function unsentEdit() {
    const engine = await loadedEngine(dave, lostId);
    await serverHook(server, "POST", "/__test/faults", { drop: { pathPrefix: `/v1/workspaces/${lostId}/items/batch`, count: 100 } });
    const unsent = engine.createCollection("Not sent yet");
    await engine.flush().catch(() => undefined);
    await (await openLocalStore(dave.userId, getServices().bridge)).history.add(historyEntry(lostId));
    return { engine, unsent };
  }

  async function held() {
    const store = await openLocalStore(dave.userId, getServices().bridge);
    return {
      outbox: (await store.persistence.outbox.peek(lostId)).length,
      history: (await store.history.list(lostId)).length,
      pins: (await keyPinStore.read(dave.userId, lostId)) !== null,
    };
  }

  it("lets go of nothing on a list alone, and of only the keys once the workspace itself is denied, until the user answers", async () => {
    actAs(dave);
    authStore.setState({ user: { id: dave.userId } as never });
    const { engine, unsent } = await unsentEdit();
    expect(await held()).toEqual({ outbox: 1, history: 1, pins: true });

    // The list leaves the workspace out, but the workspace itself still answers: nothing changes.
    dave.app.lies.push(omitFromList);
    expect(await listed(dave, lostId)).toBeUndefined();
    expect(await settleMissingWorkspace(dave.userId, lostId, "Lost and found")).toBe(false);
    expect([sharedKeyRing.has(lostId), openSyncEngine(lostId)]).toEqual([true, engine]);
    expect(await held()).toEqual({ outbox: 1, history: 1, pins: true });

    // Denied for itself too: the keys go at once, the unsent edit and the history wait for the answer.
    for (const status of [403, 404]) {
      dave.app.lies.splice(0, dave.app.lies.length, omitFromList, denyWorkspace(status));
      expect(await settleMissingWorkspace(dave.userId, lostId, "Lost and found")).toBe(true);
    }
    expect([sharedKeyRing.has(lostId), openSyncEngine(lostId)]).toEqual([false, undefined]);
    const [question, ...others] = lostWorkspaceStore.getState().questions;
    expect([question, others]).toEqual([{ userId: dave.userId, workspaceId: lostId, name: "Lost and found" }, []]);
    expect(await held()).toEqual({ outbox: 1, history: 1, pins: true });
    await answerLostWorkspace(question!, false);
    expect(await held()).toEqual({ outbox: 1, history: 1, pins: true });

    // Listed again with a key the server made up: the kept pin refuses it.
    dave.app.lies.splice(0, dave.app.lies.length, forgedKey());
    actAs(dave);
    expect(await listed(dave, lostId)).toBeDefined();
    expect(sharedKeyRing.has(lostId)).toBe(false);

    // Listed honestly, the kept edit reaches the server after all.
    dave.app.lies.length = 0;
    await serverHook(server, "DELETE", "/__test/faults");
    actAs(dave);
    const back = await loadedEngine(dave, lostId);
    await back.flush();
    actAs(owner);
    expect((await loadedEngine(owner, lostId)).get(unsent.id)).toBeDefined();
  });

  it("removes the unsent edits and history when the user answers so, and still refuses a made-up key afterwards", async () => {
    actAs(dave);
    authStore.setState({ user: { id: dave.userId } as never });
    await unsentEdit();
    const before = await held();
    expect(before).toMatchObject({ outbox: 1, pins: true });
    dave.app.lies.push(omitFromList, denyWorkspace(404));
    expect(await settleMissingWorkspace(dave.userId, lostId, "Lost and found")).toBe(true);
    expect(await held()).toEqual(before);
    const [question] = lostWorkspaceStore.getState().questions;
    await answerLostWorkspace(question!, true);
    expect(lostWorkspaceStore.getState().questions).toEqual([]);
    expect(await held()).toEqual({ outbox: 0, history: 0, pins: true });

    dave.app.lies.splice(0, dave.app.lies.length, forgedKey());
    actAs(dave);
    expect(await listed(dave, lostId)).toBeDefined();
    expect(sharedKeyRing.has(lostId)).toBe(false);
  });

  it.each([
    { answer: "Remove", remove: true, back: { open: [], edit: undefined, draft: false } },
    { answer: "Keep", remove: false, back: { open: ["item", "draft"], edit: "https://kept.example/edit", draft: true } },
  ])("closes the lost workspace's tabs in memory at once, and after $answer opens them again only from what the device kept", async ({ remove, back }) => {
    actAs(dave);
    authStore.setState({ user: { id: dave.userId } as never });
    const engine = await loadedEngine(dave, lostId);
    const saved = engine.createRequest(engine.createCollection("Kept or not").id, { url: "https://saved.example/" });
    await engine.flush();
    // An unsaved edit of a saved request with its response, and a new request never saved: nothing
    // of it is in the outbox or the history, yet it is the user's work all the same.
    const owner = { userId: dave.userId, workspaceId: lostId };
    await tabActions.hydrate(dave.userId, lostId);
    tabActions.open(dave.userId, lostId, saved.id);
    tabActions.setDraft(saved.id, { ...(saved.payload as RequestPayload), url: "https://kept.example/edit" }, { owner, type: "request", saved: saved.payload! });
    setResponseState(saved.id, { status: "loading", requestId: "send-1", startedAt: 0 });
    const draftId = tabActions.openDraft(dave.userId, lostId, { url: "https://draft.example/" })!;
    tabActions.setSubTab(`${draftId}:scripts`, "post");
    await (await openLocalStore(dave.userId, getServices().bridge)).history.clear(lostId);

    dave.app.lies.push(omitFromList, denyWorkspace(403));
    expect(await settleMissingWorkspace(dave.userId, lostId, "Lost and found")).toBe(true);
    const { byWorkspace, drafts, subTabs } = tabsStore.getState();
    expect([byWorkspace[lostId], drafts[saved.id], drafts[draftId], subTabs[`${draftId}:scripts`], responseStateOf(saved.id)]).toEqual([undefined, undefined, undefined, undefined, undefined]);
    const [question, ...others] = lostWorkspaceStore.getState().questions;
    expect([question?.workspaceId, others]).toEqual([lostId, []]);
    await answerLostWorkspace(question!, remove);

    // Shared again: the tabs are read from the device afresh, never from what memory held.
    dave.app.lies.length = 0;
    actAs(dave);
    expect(await listed(dave, lostId)).toBeDefined();
    await tabActions.hydrate(dave.userId, lostId);
    const named = (id: string) => (id === saved.id ? "item" : id === draftId ? "draft" : id);
    const again = tabsStore.getState();
    expect({
      open: (again.byWorkspace[lostId]?.open ?? []).map(named),
      edit: (again.drafts[saved.id] as RequestPayload | undefined)?.url,
      draft: again.drafts[draftId] !== undefined,
    }).toEqual(back);
    expect(responseStateOf(saved.id)).toBeUndefined();
    tabActions.closeMany(dave.userId, lostId, [saved.id, draftId]);
  });
});

describe("a workspace forgotten because the server said it was gone", () => {
  it("is checked, listed again, against the versions this device accepted before", async () => {
    actAs(owner);
    const shared = await createWorkspace("Listed again");
    const engine = await loadedEngine(owner, shared.id);
    const request = engine.createRequest(engine.createCollection("Orders").id, { name: "First name" });
    await engine.flush();
    const first = (await owner.app.api.items.changes(shared.id, 0, 100)).items.find((item) => item.id === request.id)!;
    engine.rename(request.id, "Second name");
    await engine.flush();
    await engine.settled();
    await forgetWorkspaceLocally(owner.userId, shared.id);

    // Listed again, the server serves the first version as the newest.
    owner.app.lies.push({
      method: "GET",
      path: new RegExp(`^/v1/workspaces/${shared.id}/items$`),
      reply: (real: { items: WorkspaceItemDto[] }) => ({ ...real, items: real.items.map((item) => (item.id === request.id ? first : item)) }),
    });
    try {
      const again = await loadedEngine(owner, shared.id);
      expect([again.get(request.id)?.payload, again.get(request.id)?.decodeError]).toEqual([null, REPLAYED_ITEM_MESSAGE]);
    } finally {
      owner.app.lies.length = 0;
    }
  });
});

describe("naming the workspace in an invitation", () => {
  let ben: Person;
  let dan: Person;
  const myInvitesPath = new RegExp("^/v1/invites$");

  beforeAll(async () => {
    ben = await person();
    dan = await person();
    // Ada's device confirms Ben's key in one workspace, as she does after comparing safety codes with him.
    actAs(owner);
    const first = (await createWorkspace("Where Ben was confirmed")).id;
    await owner.app.api.invites.create(first, { email: ben.email, role: "viewer" });
    actAs(ben);
    await ben.app.api.invites.accept((await ben.app.api.invites.listMine()).invites[0]!.id);
    actAs(owner);
    const waiting = (await owner.app.api.members.list(first)).members.find((member) => member.userId === ben.userId)!;
    await grantAccess(first, waiting);
  });

  afterEach(() => {
    ben.app.lies.length = 0;
  });
  afterAll(() => {
    ben?.db.close();
    dan?.db.close();
  });

  /** Ada invites from her device, as the invitation dialog does. */
  async function invite(name: string, who: Person) {
    actAs(owner);
    const workspace = await createWorkspace(name);
    const request = await invitationFor(workspace, await fetchWorkspaces(owner.userId), who.email.toUpperCase(), "editor");
    await owner.app.api.invites.create(workspace.id, request);
    return { workspaceId: workspace.id, request };
  }

  it("names it to a person whose key the inviter confirmed in another workspace, and keeps the name for the wait", async () => {
    const design = await invite("Design API", ben);
    expect(JSON.stringify(design.request)).not.toContain("Design");
    actAs(ben);
    const shown = (await myInvitations()).find((each) => each.workspaceId === design.workspaceId)!;
    expect(shown.workspaceName).toBe("Design API");

    // Once joined, the server no longer lists the invitation; the name stays with the device.
    const { joined, invitedName } = await acceptInvitation(ben.userId, shown);
    expect([joined.memberStatus, invitedName]).toEqual(["pending_key", "Design API"]);
    expect((await myInvitations()).some((each) => each.workspaceId === design.workspaceId)).toBe(false);
    expect(await invitedWorkspaceName(ben.userId, design.workspaceId)).toBe("Design API");
    await forgetWorkspaceLocally(ben.userId, design.workspaceId);
    expect(await invitedWorkspaceName(ben.userId, design.workspaceId)).toBeNull();
  });

  it.each([
    { given: "a name its inviter sealed", forged: null, warning: null },
    {
      given: "a name anyone who knows the invitee's key sealed",
      forged: "Design review",
      warning: "The invitation called this workspace “Design review”, but its own name is “Payroll 2027”: the invitation may not have come from its members.",
    },
  ])("shows $given as the invitation's, and once access is granted compares it with the workspace's own, once", async ({ forged, warning }) => {
    const payroll = await invite("Payroll 2027", ben);
    if (forged !== null) {
      ben.app.lies.push({
        method: "GET",
        path: myInvitesPath,
        reply: (real: { invites: MyInviteDto[] }) => ({
          invites: real.invites.map((each) => (each.workspaceId === payroll.workspaceId ? { ...each, sealedName: sealInvitationName(payroll.workspaceId, forged, ben.publicKey) } : each)),
        }),
      });
    }
    actAs(ben);
    const shown = (await myInvitations()).find((each) => each.workspaceId === payroll.workspaceId)!;
    expect(invitationLabel(shown)).toMatch(new RegExp(` invited you as editor to the workspace the invitation calls “${forged ?? "Payroll 2027"}”$`));
    await acceptInvitation(ben.userId, shown);
    actAs(owner);
    const waiting = (await owner.app.api.members.list(payroll.workspaceId)).members.find((member) => member.userId === ben.userId)!;
    await grantAccess(payroll.workspaceId, waiting);

    actAs(ben);
    const granted = (await listed(ben, payroll.workspaceId))!;
    expect(await checkInvitedName(ben.userId, granted)).toBe(warning);
    expect(await checkInvitedName(ben.userId, granted)).toBeNull();
  });

  it("sends no name to a person whose key the inviter never confirmed", async () => {
    const unnamed = await invite("Not for the server", dan);
    expect(unnamed.request).toEqual({ email: dan.email.toUpperCase(), role: "editor" });
    actAs(dan);
    expect((await myInvitations()).map((each) => each.workspaceName)).toEqual([null]);
  });

  it("shows no name when the server moves one invitation's sealed name onto another", async () => {
    const payroll = await invite("Payroll", ben);
    const launch = await invite("Launch plans", ben);
    ben.app.lies.push({
      method: "GET",
      path: myInvitesPath,
      reply: (real: { invites: MyInviteDto[] }) => {
        const sealedOf = (workspaceId: string) => real.invites.find((each) => each.workspaceId === workspaceId)?.sealedName;
        const swapped: Record<string, string | undefined> = { [payroll.workspaceId]: sealedOf(launch.workspaceId), [launch.workspaceId]: sealedOf(payroll.workspaceId) };
        return { invites: real.invites.map((each) => ({ ...each, sealedName: swapped[each.workspaceId] ?? each.sealedName })) };
      },
    });
    actAs(ben);
    const names = Object.fromEntries((await myInvitations()).map((each) => [each.workspaceId, each.workspaceName]));
    expect([names[payroll.workspaceId], names[launch.workspaceId]]).toEqual([null, null]);
    ben.app.lies.length = 0;
    const honest = Object.fromEntries((await myInvitations()).map((each) => [each.workspaceId, each.workspaceName]));
    expect([honest[payroll.workspaceId], honest[launch.workspaceId]]).toEqual(["Payroll", "Launch plans"]);
  });
});
