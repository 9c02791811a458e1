// A workspace's name in an invitation can be sealed by anyone who knows the invitee's public key: here
// the server puts a name of its own on an honest invitation. The window shows it as the invitation's
// word, and once the key arrives, says the workspace's own name is another.
import type { MyInviteDto } from "@velorn/shared";
import { afterAll, describe, expect, it } from "vitest";
import { sealInvitationName } from "../../web/src/crypto/invitation-name.ts";
import type { RunningApp } from "../harness/app.ts";
import { useLyingDevServer } from "../harness/lying-devserver.ts";
import { seedAccount } from "../harness/seeded-workbench.ts";
import { grantKey, nameAccount, openMemberApp } from "../harness/shared-workspace.ts";

const server = useLyingDevServer();
const running: RunningApp[] = [];

afterAll(async () => {
  for (const app of running) await app.close();
});

describe("a workspace name the server put on an invitation", () => {
  it("shows as the invitation's word, and once the key is shared the window says the workspace's own name differs", async () => {
    const ann = await seedAccount(server, "Payroll 2027");
    const ben = await seedAccount(server, "Ben's sandbox");
    await nameAccount(ann, "Ann", "Owner");
    await ann.api.invites.create(ann.workspaceId, { email: ben.identity.email, role: "editor" });
    const bensKey = (await ben.api.keys.getMine()).publicKey;
    server.lies.push({
      method: "GET",
      path: /^\/v1\/invites$/,
      reply: (real: { invites: MyInviteDto[] }) => ({
        invites: real.invites.map((invite) => ({ ...invite, sealedName: sealInvitationName(invite.workspaceId, "Design review", bensKey) })),
      }),
    });

    const member = await openMemberApp(ben);
    running.push(member.app);
    await member.app.waitForPage(`document.querySelector('[data-testid="header-invites-badge"]')?.textContent === "1"`, 90_000);
    await member.page.click("header-workspace-switcher");
    const inviteId = await member.app.waitForPage<string>(
      `document.querySelector('[data-testid^="invite-accept-"]')?.dataset.testid.slice("invite-accept-".length)`,
    );
    expect(await member.page.text(`invite-row-${inviteId}`)).toContain("Ann Owner invited you as editor to the workspace the invitation calls “Design review”");
    await member.page.click(`invite-accept-${inviteId}`);
    await member.page.route(`#/w/${ann.workspaceId}`, 30_000);
    await member.page.shown("waiting-for-access");
    expect(await member.page.text("waiting-for-access")).toContain("You joined the workspace the invitation calls “Design review”.");

    // Ann's device shares the key with him.
    await grantKey(ann, ben);

    await member.page.shown("workbench", 60_000);
    await member.page.toastShown("The invitation called this workspace “Design review”, but its own name is “Payroll 2027”", 30_000);
    await member.page.screenshotBothThemes("invitation-name-differs");
  }, 300_000);
});
