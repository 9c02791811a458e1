// Two members compare their safety codes while the server lists its own key as one of them, to both:
// the code each app shows must come from what that member's own device holds, so the two differ.
import { bytesToBase64, cryptoLib, type MemberDto } from "@velorn/shared";
import { afterAll, describe, expect, it } from "vitest";
import { safetyCode } from "../../web/src/crypto/safety-code.ts";
import type { RunningApp } from "../harness/app.ts";
import { useLyingDevServer } from "../harness/lying-devserver.ts";
import { seedAccount, type SeededAccount } from "../harness/seeded-workbench.ts";
import { nameAccount, openMemberApp, shareWorkspace } from "../harness/shared-workspace.ts";

const server = useLyingDevServer();
const running: RunningApp[] = [];

afterAll(async () => {
  for (const app of running) await app.close();
});

/** One member's app on the Members tab of the shared workspace. */
async function membersOf(account: SeededAccount, workspaceId: string) {
  const opened = await openMemberApp(account);
  running.push(opened.app);
  const { app, page } = opened;
  await page.route(`#/w/${workspaceId}`);
  await app.waitForPage(`document.querySelector('[data-testid="header-workspace-switcher"]')?.textContent.includes("Shop team")`, 30_000);
  await page.click("header-workspace-switcher");
  await page.click("header-workspace-settings");
  await page.click("workspace-settings-members");
  await page.shown("members-list");
  return opened;
}

type Members = Awaited<ReturnType<typeof membersOf>>;

/** The safety code the row of the named member shows when its shield takes the focus. */
async function codeShownFor({ app }: Members, name: string): Promise<string> {
  await app.session.execute(
    `const row = [...document.querySelectorAll('[data-testid="member-row"]')].find((each) => each.textContent.includes(arguments[0]));
     row.querySelector('[data-testid="member-safety-code"]').focus();`,
    [name],
  );
  return app.waitForPage<string>(`document.querySelector('[data-radix-popper-content-wrapper] .vn-safety-code__digits')?.textContent`);
}

describe("safety codes in Members, with a server that lists its own key as a member's", () => {
  it("show each member's own code from their device, so the two codes differ, and warn that member", async () => {
    const ann = await seedAccount(server, "Shop team");
    const ben = await seedAccount(server, "Ben's sandbox");
    await nameAccount(ann, "Ann", "Owner");
    await nameAccount(ben, "Ben", "Member");
    await shareWorkspace(ann, ben);
    const bensKey = (await ben.api.keys.getMine()).publicKey;
    const serversKey = bytesToBase64(cryptoLib().crypto_box_keypair().publicKey);
    server.lies.push({
      method: "GET",
      path: new RegExp(`^/v1/workspaces/${ann.workspaceId}/members$`),
      reply: (real: { members: MemberDto[] }) => ({
        ...real,
        members: real.members.map((member) => (member.userId === ben.userId ? { ...member, publicKey: serversKey } : member)),
      }),
    });

    const annSees = await membersOf(ann, ann.workspaceId);
    expect(await codeShownFor(annSees, "Ben")).toBe(safetyCode(serversKey));

    const benSees = await membersOf(ben, ann.workspaceId);
    await benSees.page.shown("member-own-key-differs");
    expect(await benSees.page.text("member-own-key-differs")).toBe(
      "The server lists another encryption key for you than this device's: the code others see for you is not yours",
    );
    expect(await codeShownFor(benSees, "Ben")).toBe(safetyCode(bensKey));
    await benSees.page.screenshotBothThemes("safety-codes-own-key-differs");
  });
});
