import { afterAll, describe, expect, it } from "vitest";
import { launchApp, waitFor, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions, restartPage } from "../harness/page-actions.ts";
import { seedAccount, signInToWorkbench, type SeededAccount } from "../harness/seeded-workbench.ts";

const server = useDevServer();
const running: RunningApp[] = [];

afterAll(async () => {
  for (const app of running) await app.close();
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

async function openMembers(at: OpenApp) {
  await at.page.click("header-workspace-switcher");
  await at.page.click("header-workspace-settings");
  await at.page.click("workspace-settings-members");
  await at.page.shown("members-list");
}

describe("sharing a workspace between two users' apps", () => {
  it("invites a member who accepts, waits until the owner confirms him, reads her items and loses access when removed", async () => {
    const ada = await seedAccount(server, "Ada's sandbox");
    const ben = await seedAccount(server, "Ben's sandbox");

    // Ada creates a workspace for the team and an item in it.
    const owner = await openApp(ada);
    await owner.page.click("header-workspace-switcher");
    await owner.page.click("header-workspace-create");
    await owner.page.type("workspace-name-input", "Team API");
    await owner.page.click("workspace-name-submit");
    const teamId = (
      await owner.app.waitForPage<string>(`location.hash.startsWith("#/w/") && location.hash !== ${JSON.stringify(`#/w/${ada.workspaceId}`)} && location.hash`, 30_000)
    ).slice("#/w/".length);
    await workbenchShows(owner, "Team API");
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
    await openMembers(owner);
    await owner.page.click("members-invite");
    await owner.page.type("invite-input", ben.identity.email);
    await owner.page.click("invite-send");
    await owner.page.toastShown("1 invite sent");
    await owner.app.waitForPage(`document.querySelector('[data-testid="invite-dialog"]') === null`);
    await closeSettings(owner);

    // Ben sees the invitation in his own workspace's header and accepts it.
    const member = await openApp(ben);
    expect(await member.page.text("header-invites-badge")).toBe("1");
    await member.page.click("header-workspace-switcher");
    const inviteId = await firstIdAfter(member, "invite-accept-");
    expect(await member.page.text(`invite-row-${inviteId}`)).toMatch(/^\S.* invited you as editor$/);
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
});
