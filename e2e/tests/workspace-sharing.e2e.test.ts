import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions, restartPage } from "../harness/page-actions.ts";
import { sendTo, treeRows } from "../harness/request-tab.ts";
import { SEEDED_PASSPHRASE, seedAccount, signInToWorkbench, signInUntilUnlock, type SeededAccount } from "../harness/seeded-workbench.ts";
import { nameAccount } from "../harness/shared-workspace.ts";

const server = useDevServer();
const running: RunningApp[] = [];
const orders = new LoopbackServer(() => ({ status: 200, headers: { "content-type": "application/json" }, body: '{"orders":[1,2]}' }));

beforeAll(async () => {
  await orders.start();
});

afterAll(async () => {
  for (const app of running) await app.close();
  await orders.close();
});

/** One user's app, in a desktop session of its own so that two users' apps run side by side, open on their workspace. */
async function openApp(account: SeededAccount) {
  const app = await launchApp({ ownSession: true });
  running.push(app);
  await signInToWorkbench(app, account);
  return { app, page: pageActions(app) };
}

type OpenApp = Awaited<ReturnType<typeof openApp>>;

const inPage = <T>({ app }: OpenApp, body: string, args: unknown[] = []) => app.session.execute<T>(body, args);
/** The id of the first element whose test id begins with `prefix` and whose text holds `text`, without the prefix. */
const firstIdAfter = (at: OpenApp, prefix: string, text = "") =>
  waitFor(`an element "${prefix}…" holding "${text}"`, () =>
    inPage<string | null>(
      at,
      `const [prefix, text] = arguments;
       const found = [...document.querySelectorAll('[data-testid^="' + prefix + '"]')].find((element) => element.textContent.includes(text));
       return found ? found.dataset.testid.slice(prefix.length) : null;`,
      [prefix, text],
    ).then((id) => id ?? undefined),
  );
/**
 * Waits until the workbench on screen is the named workspace's. The address changes as soon as the
 * app navigates, but the screen follows only once the new route has rendered: until then the previous
 * workspace's workbench is still there to be clicked.
 */
const workbenchShows = ({ app }: OpenApp, name: string) =>
  app.waitForPage(`document.querySelector('[data-testid="header-workspace-switcher"]')?.textContent.includes(${JSON.stringify(name)})`);
async function closeSettings({ app }: OpenApp) {
  await app.session.click(await app.session.findElement('[data-testid="workspace-settings"] [data-testid="dialog-close"]'));
  await app.waitForPage(`document.querySelector('[data-testid="workspace-settings"]') === null`);
}

/** The colour of each member row's safety-code shield, in the rows' order (owner first). */
const shieldColours = (at: OpenApp) =>
  inPage<string[]>(
    at,
    `return [...document.querySelectorAll('[data-testid="member-row"] [data-testid="member-safety-code"]')].map((shield) => getComputedStyle(shield).color);`,
  );

async function openMembers(at: OpenApp) {
  await at.page.click("header-workspace-switcher");
  await at.page.click("header-workspace-settings");
  await at.page.click("workspace-settings-members");
  await at.page.shown("members-list");
}

/** Creates a workspace from the header's switcher; resolves on its workbench with its id. */
async function createWorkspaceInWindow(at: OpenApp, name: string, fromId: string): Promise<string> {
  await at.page.click("header-workspace-switcher");
  await at.page.click("header-workspace-create");
  await at.page.type("workspace-name-input", name);
  await at.page.click("workspace-name-submit");
  const hash = await at.app.waitForPage<string>(`location.hash.startsWith("#/w/") && location.hash !== ${JSON.stringify(`#/w/${fromId}`)} && location.hash`, 30_000);
  await workbenchShows(at, name);
  return hash.slice("#/w/".length);
}

/** Invites the address as an editor from the workspace settings' Members tab, and closes them. */
async function inviteFromMembers(at: OpenApp, email: string) {
  await openMembers(at);
  await at.page.click("members-invite");
  await at.page.type("invite-input", email);
  await at.page.click("invite-send");
  await at.page.toastShown("1 invite sent");
  await at.app.waitForPage(`document.querySelector('[data-testid="invite-dialog"]') === null`);
  await closeSettings(at);
}

describe("sharing a workspace between two users' apps", () => {
  it("invites a member who accepts, waits until the owner confirms him, reads her items and loses access when removed", async () => {
    const ada = await seedAccount(server, "Ada's sandbox");
    const ben = await seedAccount(server, "Ben's sandbox");

    // Ada creates a workspace for the team and an item in it.
    const owner = await openApp(ada);
    const teamId = await createWorkspaceInWindow(owner, "Team API", ada.workspaceId);
    await owner.page.click("collections-empty-create");
    await owner.page.type("collections-new-name", "Billing");
    await owner.page.press("collections-new-name", "Enter");
    const collectionId = await firstIdAfter(owner, "tree-collection-", "Billing");
    await owner.page.click(`tree-collection-${collectionId}`);
    await owner.page.click(`tree-menu-${collectionId}`);
    await owner.page.shown("menu-add-request");
    await owner.page.screenshotBothThemes("sharing-row-menu");
    await owner.page.click("menu-add-request");
    const requestId = await firstIdAfter(owner, "tree-request-", "New Request");
    await owner.page.press(`tree-request-${requestId}`, "F2");
    await owner.page.type(`tree-rename-${requestId}`, "List invoices");
    await owner.page.press(`tree-rename-${requestId}`, "Enter");
    await owner.app.waitForPage(`document.querySelector('[data-testid="statusbar-sync"]').dataset.status === "idle"`);

    // She invites Ben from the workspace settings.
    await inviteFromMembers(owner, ben.identity.email);

    // Ben sees the invitation in his own workspace's header and accepts it.
    const member = await openApp(ben);
    expect(await member.page.text("header-invites-badge")).toBe("1");
    await member.page.click("header-workspace-switcher");
    const inviteId = await firstIdAfter(member, "invite-accept-");
    // Nobody has confirmed his key, so the invitation cannot name the workspace, and says when it will.
    expect(await member.page.text(`invite-row-${inviteId}`)).toMatch(/^\S.* invited you as editorThe workspace's name shows once you're given access\.$/);
    await member.page.screenshotBothThemes("sharing-invitations-menu");
    await member.page.click(`invite-accept-${inviteId}`);

    // Nobody has shared the key with him yet, and it takes an owner or admin to do it.
    await member.page.route(`#/w/${teamId}`);
    await member.page.shown("waiting-for-access");
    expect(await member.page.text("waiting-for-access")).toContain("Waiting for access…");
    expect(await member.page.text("waiting-for-access")).toContain("An owner or admin of this workspace needs to confirm you; ask one of them to open Velorn.");
    await member.page.screenshotBothThemes("sharing-waiting-for-access");

    // Ada's app finds him waiting the next time she opens the workspace, but shares nothing unasked.
    await restartPage(owner.app);
    await owner.page.route(`#/w/${teamId}`, 30_000);
    await owner.page.shown("grant-pending-notice", 30_000);
    expect(await owner.page.text("grant-pending-notice")).toBe("1 person is waiting for access");
    await owner.page.screenshotBothThemes("sharing-grant-notice");
    await owner.page.click("grant-pending-notice");
    await owner.page.shown("member-grant");
    expect(await owner.page.text("member-key-code")).toMatch(/^[0-9a-f]{4}( [0-9a-f]{4}){5}$/);
    // Nobody has compared his code yet: his shield is not the green one of a member who is in.
    const [ownerShield, waitingShield] = await shieldColours(owner);
    expect(waitingShield).not.toBe(ownerShield);
    await owner.page.screenshotBothThemes("sharing-members-grant");
    // She has compared his safety code with him and confirms.
    await owner.page.click("member-grant");
    await owner.page.toastShown("Shared access with 1 new member", 30_000);
    await owner.app.waitForPage(`document.querySelector('[data-testid="member-grant"]') === null && document.querySelector('[data-testid="grant-pending-notice"]') === null`, 30_000);
    await closeSettings(owner);

    // Ben's waiting screen notices the key, and the workspace opens with Ada's items readable.
    await member.page.shown(`tree-collection-${collectionId}`, 30_000);
    expect(await member.page.text("header-workspace-switcher")).toContain("Team API");
    await member.page.click(`tree-toggle-${collectionId}`);
    expect(await member.page.text(`tree-request-${requestId}`)).toContain("List invoices");
    await member.page.screenshotBothThemes("sharing-member-workbench");

    // Ada removes him; his app finds out on its next pull, forgets the workspace and goes home.
    await openMembers(owner);
    expect(new Set(await shieldColours(owner)).size).toBe(1);
    await owner.page.screenshotBothThemes("sharing-members");
    await owner.page.click("member-actions");
    await owner.page.click("member-remove");
    await owner.page.click("member-confirm-confirm");
    await owner.page.toastShown("was removed");
    await member.page.click("collections-refresh");
    await member.page.toastShown("You no longer have access to the workspace “Team API”", 30_000);
    await member.page.route(`#/w/${ben.workspaceId}`, 30_000);
    await workbenchShows(member, "Ben's sandbox");
    await member.page.screenshotBothThemes("sharing-lost-access");
    await member.page.click("header-workspace-switcher");
    await member.page.shown(`header-workspace-item-${ben.workspaceId}`);
    const switcherEntries = await inPage<string[]>(
      member,
      `return [...document.querySelectorAll('[data-testid^="header-workspace-item-"]')].map((entry) => entry.dataset.testid);`,
    );
    expect(switcherEntries).not.toContain(`header-workspace-item-${teamId}`);
  });

  it("tells a member made viewer at his next save, and brings none of his tabs back after removal and a new invitation", async () => {
    const ada = await seedAccount(server, "Team API");
    const ben = await seedAccount(server, "Ben's sandbox");
    const teamId = ada.workspaceId;
    // Ada invites Ben and keeps the Invites tab open while he accepts.
    await ada.api.invites.create(teamId, { email: ben.identity.email, role: "editor" });
    const owner = await openApp(ada);
    const member = await openApp(ben);
    await owner.page.click("header-workspace-switcher");
    await owner.page.click("header-workspace-settings");
    await owner.page.click("workspace-settings-invites");
    expect(await owner.page.text("invites-list")).toContain(ben.identity.email);
    await acceptInvitation(member, teamId);
    // Her app's key check finds him among the members within its minute, and the tab follows.
    await owner.app.waitForPage(`document.querySelector('[data-testid="invites-list"]') === null && document.body.textContent.includes("No pending invites.")`, 90_000);
    await owner.page.screenshotBothThemes("sharing-invites-accepted");
    await owner.page.click("workspace-settings-members");
    await owner.page.click("member-grant");
    await owner.page.toastShown("Shared access with 1 new member", 30_000);
    await closeSettings(owner);

    // Ben, an editor, sends one request and leaves it edited, and starts editing a second.
    await workbenchShows(member, "Team API");
    await member.page.click("collections-empty-create");
    await member.page.type("collections-new-name", "Billing");
    await member.page.press("collections-new-name", "Enter");
    const collectionId = await waitFor("Ben's collection", async () => (await treeRows(member.app, "collection"))[0]);
    const addRequest = async () => {
      const before = await treeRows(member.app, "request");
      await member.page.click(`tree-collection-${collectionId}`);
      await member.page.click(`tree-menu-${collectionId}`);
      await member.page.click("menu-add-request");
      return waitFor("the new request", async () => (await treeRows(member.app, "request")).find((id) => !before.includes(id)));
    };
    const sent = await addRequest();
    await member.page.shown(`tab-${sent}`);
    await member.app.waitForPage(`document.querySelector('[data-testid="statusbar-sync"]').dataset.status === "idle"`);
    await sendTo(member.app, `${orders.origin}/orders`);
    await member.page.shown("response-status", 30_000);
    const edited = await addRequest();
    await member.page.shown(`tab-${edited}`);
    await member.page.type("request-url", `${orders.origin}/refunds`);

    // Ada makes him a viewer; his app has not heard of it when he saves.
    await ada.api.members.updateRole(teamId, ben.userId, "viewer");
    await member.app.session.execute(
      `(document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true, bubbles: true, cancelable: true }));`,
    );
    await member.page.toastShown("Not saved: your role in this workspace changed, and you can no longer change its items.", 30_000);
    await member.page.shown("header-view-only", 30_000);
    expect(await member.app.session.execute<boolean>(`return document.querySelector('[data-testid="tabs-new"]') === null;`)).toBe(true);
    expect(
      await member.app.session.execute<number>(`return [...document.querySelectorAll('[data-testid="toast"]')].filter((toast) => toast.textContent.includes("your role")).length;`),
    ).toBe(1);
    await member.page.screenshotBothThemes("sharing-role-changed");

    // Ada removes him: his app asks before it drops his history and unsaved edit, and he removes them.
    await ada.api.members.remove(teamId, ben.userId);
    await member.page.click("collections-refresh");
    await member.page.shown("lost-workspace", 30_000);
    await member.page.screenshotBothThemes("sharing-lost-question");
    await member.page.click("lost-workspace-confirm");
    await workbenchShows(member, "Ben's sandbox");

    // Invited and let in again: the workspace opens with none of his old tabs, edits or responses.
    await ada.api.invites.create(teamId, { email: ben.identity.email, role: "editor" });
    await acceptInvitation(member, teamId);
    await member.page.shown("waiting-for-access", 30_000);
    // Her device confirmed his key before, so opening the workspace shares it again unasked.
    await restartPage(owner.app);
    await owner.page.route(`#/w/${teamId}`, 30_000);
    await owner.page.toastShown("Shared access with 1 new member", 30_000);
    await member.page.shown(`tree-collection-${collectionId}`, 30_000);
    await workbenchShows(member, "Team API");
    expect(
      await member.app.session.execute<string[]>(`return [...document.querySelectorAll('[data-testid^="tab-"]')].map((tab) => tab.dataset.testid).filter((id) => /^tab-[0-9a-f-]{36}$/.test(id));`),
    ).toEqual([]);
    // The collection may still be open as this device left it.
    if (!(await member.app.session.execute<boolean>(`return document.querySelector('[data-testid="tree-request-${sent}"]') !== null;`))) {
      await member.page.click(`tree-toggle-${collectionId}`);
    }
    await member.page.click(`tree-request-${sent}`);
    await member.page.shown("response-empty");
    expect(await member.app.session.execute<string>(`return document.querySelector('[data-testid="request-url"]').value;`)).not.toContain("/orders");
    await member.page.screenshotBothThemes("sharing-invited-again");
    // Two waits on minute-long polls: Ada's key check and Ben's invitations.
  }, 600_000);
});

describe("naming the workspace in an invitation", () => {
  it("names it on the first-workspace screen and the waiting screen when the inviter confirmed the invitee's key before", async () => {
    const ada = await seedAccount(server, "Team API");
    const ben = await seedAccount(server, "Ben's sandbox");
    await nameAccount(ada, "Ada", "Admin");
    const teamId = ada.workspaceId;
    await ada.api.invites.create(teamId, { email: ben.identity.email, role: "editor" });
    await ben.api.invites.accept((await ben.api.invites.listMine()).invites[0]!.id);

    // Ada compares safety codes with Ben and confirms him in her workspace.
    const owner = await openApp(ada);
    await owner.page.shown("grant-pending-notice", 30_000);
    await owner.page.click("grant-pending-notice");
    await owner.page.click("member-grant");
    await owner.page.toastShown("Shared access with 1 new member", 30_000);
    await closeSettings(owner);
    // Ben leaves it and gives up his own: he has no workspace left.
    await ben.api.members.remove(teamId, ben.userId);
    await ben.api.workspaces.delete(ben.workspaceId);

    // Later she invites him to a new workspace from her window.
    const designId = await createWorkspaceInWindow(owner, "Design API", teamId);
    await inviteFromMembers(owner, ben.identity.email);

    // Ben's app opens on the first-workspace screen, where the invitation names the workspace.
    const app = await launchApp({ ownSession: true });
    running.push(app);
    const member = { app, page: pageActions(app) };
    await restartPage(app);
    await signInUntilUnlock(app, ben);
    await member.page.type("unlock-passphrase", SEEDED_PASSPHRASE);
    await member.page.click("unlock-submit");
    await member.page.route("#/onboarding/workspace", 30_000);
    const inviteId = await firstIdAfter(member, "invite-row-", "Design API");
    expect(await member.page.text(`invite-row-${inviteId}`)).toBe("Ada Admin invited you as editor to the workspace the invitation calls “Design API”AcceptDecline");
    await member.page.screenshotBothThemes("sharing-named-invitation");

    // Once he joins, the waiting screen names it too.
    await member.page.click(`invite-accept-${inviteId}`);
    await member.page.route(`#/w/${designId}`, 30_000);
    await member.page.shown("waiting-for-access");
    expect(await member.page.text("waiting-for-access")).toContain("You joined the workspace the invitation calls “Design API”. Its contents are end-to-end encrypted");
    await member.page.screenshotBothThemes("sharing-named-waiting");

    // It is his only workspace: going to another one leads to a workspace of his own, not back here.
    await member.page.click("waiting-for-access-home");
    await member.page.route("#/onboarding/workspace");
    await member.page.shown("onboarding-signout");
    await inPage(member, `location.hash = arguments[0];`, [`#/w/${designId}`]);
    await member.page.shown("waiting-for-access");

    // Her app finds him waiting in the new workspace; once she confirms him there, the key brings the name.
    await restartPage(owner.app);
    await owner.page.route(`#/w/${designId}`, 30_000);
    await owner.page.shown("grant-pending-notice", 30_000);
    await owner.page.click("grant-pending-notice");
    await owner.page.click("member-grant");
    await owner.page.toastShown("Shared access with 1 new member", 30_000);
    await member.page.shown("workbench", 30_000);
    await workbenchShows(member, "Design API");
  }, 300_000);
});

/** Accepts the member's pending invitation to the workspace from his header's switcher. */
async function acceptInvitation(member: OpenApp, workspaceId: string) {
  await member.app.waitForPage(`document.querySelector('[data-testid="header-invites-badge"]')?.textContent === "1"`, 90_000);
  await member.page.click("header-workspace-switcher");
  const inviteId = await firstIdAfter(member, "invite-accept-");
  await member.page.click(`invite-accept-${inviteId}`);
  await member.page.route(`#/w/${workspaceId}`);
}
