// Two people in one workspace, set up straight against the server as the app's own invitation and
// key-sharing flows would leave them: the owner's workspace, with the other as an active editor
// holding its key.
import { sealWorkspaceKey } from "../../web/src/crypto/workspace-keys.ts";
import { launchApp } from "./app.ts";
import { pageActions, restartPage } from "./page-actions.ts";
import { SEEDED_PASSPHRASE, signInUntilUnlock, type SeededAccount } from "./seeded-workbench.ts";

/** Gives the account a name the workspace's members see. */
export async function nameAccount(account: SeededAccount, firstName: string, lastName: string): Promise<void> {
  await account.api.me.update({ firstName, lastName });
}

/** The guest becomes an editor of the owner's workspace, with its key. */
export async function shareWorkspace(owner: SeededAccount, guest: SeededAccount): Promise<void> {
  const workspaceId = owner.workspaceId;
  await owner.api.invites.create(workspaceId, { email: guest.identity.email, role: "editor" });
  const invite = (await guest.api.invites.listMine()).invites.find((each) => each.workspaceId === workspaceId);
  if (!invite) throw new Error("the invitation did not reach the guest");
  await guest.api.invites.accept(invite.id);
  await grantKey(owner, guest);
}

/** The owner's device shares the workspace key with the guest, who joined and waits for it. */
export async function grantKey(owner: SeededAccount, guest: SeededAccount): Promise<void> {
  const workspaceId = owner.workspaceId;
  const member = (await owner.api.members.list(workspaceId)).members.find((each) => each.userId === guest.userId);
  const key = owner.keyRing.get(workspaceId, 1);
  if (!member?.publicKey || !key) throw new Error("the guest has no public key, or the owner no workspace key");
  await owner.api.workspaceKeys.grant(workspaceId, { grants: [{ userId: guest.userId, keyVersion: 1, sealedKey: sealWorkspaceKey(key, member.publicKey) }] });
}

/** One member's app, signed in and unlocked, on whichever workspace it opens first (a member may have two). */
export async function openMemberApp(account: SeededAccount) {
  // A desktop session of its own, so that two people's apps run side by side; its keyring starts empty.
  const app = await launchApp({ ownSession: true });
  const page = pageActions(app);
  await restartPage(app);
  await signInUntilUnlock(app, account);
  await page.type("unlock-passphrase", SEEDED_PASSPHRASE);
  await page.click("unlock-submit");
  await app.waitForPage(`location.hash.startsWith("#/w/")`, 30_000);
  await page.shown("workbench");
  return { app, page };
}
