import { beforeAll, describe, expect, it } from "vitest";
import { EncryptedExportFile, ExportFile } from "../crypto/export-file-schema";
import { keyOpsInThread } from "../crypto/key-ops-interface";
import { readyCrypto } from "../crypto/testing/ready-crypto";
import { WorkspaceFixture } from "../import/testing/workspace-items";
import { buildExportFile, type ExportRequest } from "./build-export-file";

beforeAll(readyCrypto);

function request(fixture: WorkspaceFixture, extra: Partial<ExportRequest>): ExportRequest {
  return { target: { kind: "workspace" }, format: "native", items: fixture.items, workspaceName: "Team space", appVersion: "1.2.3", keyOps: keyOpsInThread, ...extra };
}

/** Two collections and an environment; the second collection holds three unreadable items. */
function workspace() {
  const fixture = new WorkspaceFixture();
  const shop = fixture.add("collection", null, { name: "Shop" });
  const hidden = fixture.addUnreadable("folder", shop);
  fixture.add("request", hidden, { name: "Behind the hidden folder" });
  const visible = fixture.add("request", shop, { name: "Visible" });
  fixture.add("example", visible, { name: "Ok", request: {}, response: { status: 200 } });
  fixture.add("request", shop, { name: "Gone" }, { deleted: true });
  const other = fixture.add("collection", null, { name: "Other" });
  for (let index = 0; index < 3; index++) fixture.addUnreadable("request", other);
  const environment = fixture.add("environment", null, { name: "Staging" });
  return { fixture, shop, other, environment };
}

const names = (file: ExportFile) => file.items.map((item) => (item.payload as { name: string }).name);

describe("buildExportFile", () => {
  it("exports a collection without an unreadable folder and what lies below it, counting one skipped", async () => {
    const { fixture, shop } = workspace();
    const built = await buildExportFile(request(fixture, { target: { kind: "collection", itemId: shop } }));
    const file = ExportFile.parse(JSON.parse(built.contents));
    expect(built).toMatchObject({ fileName: "Shop.velorn.json", skipped: 1 });
    expect(file).toMatchObject({ scope: "collection", name: "Shop", appVersion: "1.2.3" });
    expect(names(file)).toEqual(["Shop", "Visible", "Ok"]);
    expect(built.contents).toBe(JSON.stringify(file, null, 2));
  });

  it("counts no unreadable items of other collections, and every unreadable one for a workspace", async () => {
    const { fixture, environment } = workspace();
    const clean = fixture.add("collection", null, { name: "Clean" });
    fixture.add("request", clean, { name: "Fine" });
    expect((await buildExportFile(request(fixture, { target: { kind: "collection", itemId: clean }, format: "postman" }))).skipped).toBe(0);
    expect((await buildExportFile(request(fixture, { target: { kind: "environment", itemId: environment } }))).skipped).toBe(0);
    const built = await buildExportFile(request(fixture, {}));
    expect(built.skipped).toBe(4);
    expect(names(ExportFile.parse(JSON.parse(built.contents)))).toEqual(["Shop", "Visible", "Ok", "Other", "Staging", "Clean", "Fine"]);
    expect(built.fileName).toBe("Team space.velorn.json");
  });

  it("exports an environment in the own format with the collection scope, and as a Postman environment", async () => {
    const { fixture, environment } = workspace();
    const native = await buildExportFile(request(fixture, { target: { kind: "environment", itemId: environment } }));
    expect(ExportFile.parse(JSON.parse(native.contents)).scope).toBe("collection");
    const postman = await buildExportFile(request(fixture, { target: { kind: "environment", itemId: environment }, format: "postman" }));
    expect(postman.fileName).toBe("Staging.postman_environment.json");
    expect(JSON.parse(postman.contents)).toMatchObject({ id: environment, name: "Staging", _postman_variable_scope: "environment" });
  });

  it.each([
    ["a workspace in the Postman format", { target: { kind: "workspace" } }, "Workspaces export in the Velorn format."],
    ["an unreadable collection in the Postman format", { target: { kind: "collection", itemId: "unreadable" } }, "Nothing to export."],
  ] as const)("refuses %s", async (_case, extra, message) => {
    const { fixture, other } = workspace();
    const hiddenId = fixture.items.find((item) => item.parentId === other)!.id;
    const target = extra.target.kind === "workspace" ? extra.target : { kind: "collection" as const, itemId: hiddenId };
    await expect(buildExportFile(request(fixture, { target, format: "postman" }))).rejects.toThrow(message);
  });

  it("names the export after the target, or Export when the target cannot be read", async () => {
    const { fixture, other } = workspace();
    const hiddenId = fixture.items.find((item) => item.parentId === other)!.id;
    const built = await buildExportFile(request(fixture, { target: { kind: "collection", itemId: hiddenId } }));
    expect(built).toMatchObject({ fileName: "Export.velorn.json", skipped: 1 });
  });

  it("seals the export with a passphrase into a file that validates", async () => {
    const { fixture, shop } = workspace();
    const built = await buildExportFile(request(fixture, { target: { kind: "collection", itemId: shop }, passphrase: "correct horse battery" }));
    const sealed = EncryptedExportFile.parse(JSON.parse(built.contents));
    expect(sealed.kdf).toMatchObject({ opsLimit: 3, memLimit: 67_108_864 });
    const opened = ExportFile.parse(await keyOpsInThread.decryptExport(sealed, "correct horse battery"));
    expect(names(opened)).toEqual(["Shop", "Visible", "Ok"]);
  });
});
