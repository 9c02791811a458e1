// Files picked on this device are sent only by the request row they were picked for. Requests that
// arrive from another device name the same path (another member's, and a copy that even reuses the
// row's id): the window marks them to be picked again and their Send uploads nothing.
import { mkdirSync, statSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileRowKey, newEntityId } from "@velorn/shared";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { createMemoryPersistence } from "../../web/src/platform/memory-local-store.ts";
import { WorkspaceSyncEngine } from "../../web/src/sync/sync-engine.ts";
import { LoopbackServer } from "../../web/src/test/loopback-http.ts";
import { launchApp, type RunningApp } from "../harness/app.ts";
import { useDevServer } from "../harness/devserver.ts";
import { pageActions } from "../harness/page-actions.ts";
import { freshProfile, type Profile } from "../harness/profile.ts";
import { seedAccount, signInToWorkbench, type SeededAccount } from "../harness/seeded-workbench.ts";

const server = useDevServer();
const api = new LoopbackServer(() => ({ status: 200, body: "stored" }));
const SECRET = "contents of the user's own contract\n";

let app: RunningApp;
let profile: Profile;
let account: SeededAccount;
let ids: { collection: string; mine: string; theirs: string; copy: string };

const fileRow = (id: string, filePath: string) => ({ id, key: "contract", value: "", description: "", enabled: true, kind: "file", filePath, contentType: "" });
const formBody = (rows: unknown[]) => ({ mode: "formdata", raw: "", rawLanguage: "json", urlencoded: [], formdata: rows });

/** Three requests as another device wrote them: the user's own, another member's, and a copy of the user's. */
async function seedRequests(seeded: SeededAccount, filePath: string, mineRow: string) {
  const seed = new WorkspaceSyncEngine({ workspaceId: seeded.workspaceId, userId: seeded.userId, api: seeded.api, keyRing: seeded.keyRing, persistence: createMemoryPersistence() });
  await seed.load();
  const collection = seed.createItem("collection", null, { name: "Contracts" })!;
  const request = (name: string, rowId: string) =>
    seed.createRequest(collection.id, { name, method: "POST", url: api.origin + "/upload", body: formBody([fileRow(rowId, filePath)]) }).id;
  const mine = request("Upload my contract", mineRow);
  const theirs = request("Their upload", newEntityId());
  const copy = request("Copied upload", mineRow);
  await seed.flush();
  seed.dispose();
  return { collection: collection.id, mine, theirs, copy };
}

/** The host's own folder under one of the user's XDG folders. */
const appDir = (home: string) => path.join(home, process.env.VELORN_APP_IDENTIFIER ?? "com.velornlabs.velorn.app");

/** What the user picked here: the file, for the row of their own request, in the host's data directory. */
function approveForRow(dataHome: string, filePath: string, rowId: string) {
  const dir = appDir(dataHome);
  mkdirSync(dir, { recursive: true });
  writeFileSync(path.join(dir, "approved-upload-files.json"), JSON.stringify([{ path: filePath, rowId }]));
}

beforeAll(async () => {
  await api.start();
  account = await seedAccount(server);
  profile = freshProfile();
  const contract = path.join(profile.saves, "..", "contract.txt");
  writeFileSync(contract, SECRET);
  const mineRow = newEntityId();
  ids = await seedRequests(account, contract, mineRow);
  approveForRow(profile.env.XDG_DATA_HOME, contract, fileRowKey({ workspaceId: account.workspaceId, requestId: ids.mine }, mineRow));
  app = await launchApp({ env: profile.env });
  await signInToWorkbench(app, account);
});

afterAll(async () => {
  await app?.close();
  profile?.remove();
  await api.close();
});

const shownInBody = (testId: string) => app.session.execute<boolean>(`return document.querySelector('[data-testid="' + arguments[0] + '"]') !== null;`, [testId]);

describe("a file picked on this device", () => {
  it("is marked missing in every other request that names its path, and only its own row sends it", async () => {
    const page = pageActions(app);
    // The collection starts folded, as on any device that has not opened it yet.
    await page.click(`tree-collection-${ids.collection}`);
    await page.click(`tree-request-${ids.mine}`);
    await page.click("request-tab-body");
    await page.shown("formdata-file-0");
    expect(await page.text("formdata-file-0")).toBe("contract.txt");

    for (const other of [ids.theirs, ids.copy]) {
      await page.click(`tree-request-${other}`);
      await page.click("request-tab-body");
      await page.shown("formdata-missing-0");
      expect(await page.text("formdata-missing-0")).toBe("Pick this file again for this request");
      await page.click("request-send");
      await page.shown("response-error");
      expect(await app.session.execute<string>(`return document.querySelector('[data-testid="response-error"]').dataset.kind;`)).toBe("file_not_found");
      // The file is on this device, but was picked for another request.
      expect(await app.session.execute<string>(`return document.querySelector('[data-testid="response-error"]').innerText.trim();`)).toBe(
        "File not picked for this request\nSelect the file again in the Body tab.",
      );
    }
    await page.screenshotBothThemes("device-files-missing-row");
    expect(api.seen).toEqual([]);

    // The user's own request is unmarked, and its Send uploads the file.
    await page.click(`tree-request-${ids.mine}`);
    await page.shown("formdata-file-0");
    expect(await shownInBody("formdata-missing-0")).toBe(false);
    await page.click("request-send");
    await page.shown("response-status");
    expect(api.seen).toHaveLength(1);
    expect(api.seen[0]!.body).toContain(SECRET);
  });
});

describe("the files this device keeps", () => {
  it("are the user's alone: the folders 0700, the files 0600, also those an earlier run left open", async () => {
    const data = appDir(profile.env.XDG_DATA_HOME);
    const config = appDir(profile.env.XDG_CONFIG_HOME);
    const mode = (file: string) => (statSync(file).mode & 0o777).toString(8);
    // The approval file was written before the start by the umask, as an earlier version left it.
    expect([data, path.join(data, "webview"), config].map(mode)).toEqual(["700", "700", "700"]);
    expect([path.join(data, "approved-upload-files.json"), path.join(config, "velorn.db")].map(mode)).toEqual(["600", "600"]);
  });
});
