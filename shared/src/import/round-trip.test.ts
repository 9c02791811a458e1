import { beforeAll, describe, expect, it } from "vitest";
import { keyOpsInThread } from "../crypto/key-ops-interface";
import { readyCrypto } from "../crypto/testing/ready-crypto";
import { newEntityId } from "../ids/uuid";
import { buildExportFile, type ExportTarget } from "../export/build-export-file";
import { renameIdentifier } from "../export/rename-identifier";
import { collectSubtree } from "../export/subtree";
import { detectImportFormat } from "./detect-format";
import { importEncryptedExport, importNativeExport } from "./native-import";
import { importPostmanCollection } from "./postman/postman-collection-import";
import { randomWorkspace } from "./testing/random-tree";
import { sampleCollection } from "./testing/sample-collection";
import { treeShape, type WorkspaceFixture } from "./testing/workspace-items";

beforeAll(readyCrypto);

const PASSPHRASE = "Grüße aus Köln, 12 words";

async function exportText(fixture: WorkspaceFixture, target: ExportTarget, format: "native" | "postman" = "native", passphrase?: string) {
  const built = await buildExportFile({ target, format, items: fixture.items, workspaceName: "Space ✨", appVersion: "1.0.0", passphrase, keyOps: keyOpsInThread });
  return built.contents;
}

/** The largest bodies, scripts and values the payload schemas allow. */
function addLargestRequest(fixture: WorkspaceFixture, collectionId: string): void {
  const request = fixture.add("request", collectionId, {
    name: "Ω".repeat(200),
    url: "https://example.com/" + "u".repeat(8_192 - 20),
    headers: [{ id: newEntityId(), key: "k".repeat(1_024), value: "v".repeat(100_000), description: "d".repeat(1_024) }],
    body: { mode: "raw", raw: "é🚀".repeat(666_666) + "xx", rawLanguage: "text" },
    scripts: { preRequest: "p".repeat(100_000), postResponse: "vn.test('x')\n".repeat(8_000).slice(0, 100_000) },
  });
  fixture.add("example", request, {
    name: "Big",
    request: {},
    response: { status: 200, statusText: "s".repeat(200), body: "😀".repeat(1_000_000) },
  });
}

describe("own-format round trip", () => {
  it("gives back the same tree, names, requests, auth, scripts and examples, also at the largest sizes", async () => {
    const { fixture, collectionId } = sampleCollection();
    addLargestRequest(fixture, collectionId);
    const result = importNativeExport(JSON.parse(await exportText(fixture, { kind: "collection", itemId: collectionId })));
    expect(result.warnings).toEqual([]);
    expect(result).toMatchObject({ kind: "collection", name: "Shop API — ünïcødé 🛒" });
    expect(treeShape(result.items)).toEqual(treeShape(fixture.items));
  });

  it("gives back the same tree through a passphrase-sealed export", async () => {
    const { fixture, collectionId } = sampleCollection();
    const text = await exportText(fixture, { kind: "collection", itemId: collectionId }, "native", PASSPHRASE);
    const detected = detectImportFormat(text);
    expect(detected.format).toBe("native-encrypted");
    const result = await importEncryptedExport(detected.doc, PASSPHRASE.normalize("NFD"), keyOpsInThread);
    expect(treeShape(result.items)).toEqual(treeShape(fixture.items));
  });

  it.each(Array.from({ length: 30 }, (_, seed) => seed + 1))("keeps random workspace %i as it was", async (seed) => {
    const fixture = randomWorkspace(seed);
    const result = importNativeExport(JSON.parse(await exportText(fixture, { kind: "workspace" })));
    expect(result.kind).toBe("workspace");
    expect(result.warnings).toEqual([]);
    expect(treeShape(result.items)).toEqual(treeShape(fixture.items));
  });
});

describe("Postman round trip", () => {
  /** Rows without their ids, which every import makes afresh. */
  const withoutIds = (value: unknown): unknown =>
    JSON.parse(JSON.stringify(value, (key, inner) => (key === "id" ? undefined : inner)));

  // Request settings have no place in the Postman format.
  const comparable = (items: Parameters<typeof treeShape>[0]) =>
    withoutIds(treeShape(items.map((item) => ({ ...item, payload: { ...(item.payload as object), settings: undefined } }) as never)));

  /** What a Postman round trip should give: scripts use Postman's object name, file paths stay behind. */
  const asPostmanGivesBack = (items: WorkspaceFixture["items"]) =>
    items.map((item) => {
      const payload = structuredClone(item.payload) as Record<string, any>;
      if (payload.scripts) {
        payload.scripts.preRequest = renameIdentifier(payload.scripts.preRequest, "vn", "pm");
        payload.scripts.postResponse = renameIdentifier(payload.scripts.postResponse, "vn", "pm");
      }
      if (payload.body?.mode === "formdata") for (const row of payload.body.formdata) row.filePath = null;
      if (payload.body?.mode === "binary") payload.body.binary.filePath = null;
      return { ...item, payload: payload as never };
    });

  it("reads its own Postman export back to the same folders, requests, auth, scripts and examples", async () => {
    const { fixture, collectionId } = sampleCollection();
    const result = importPostmanCollection(await exportText(fixture, { kind: "collection", itemId: collectionId }, "postman"));
    expect(result.warnings).toEqual([
      "File fields in form-data bodies need their files chosen again.",
      "Binary (file) bodies need their files chosen again.",
    ]);
    expect(comparable(result.items)).toEqual(comparable(asPostmanGivesBack(fixture.items)));
  });

  it.each(Array.from({ length: 10 }, (_, seed) => seed + 100))("keeps the collections of random workspace %i", async (seed) => {
    const fixture = randomWorkspace(seed);
    for (const collection of fixture.items.filter((item) => item.type === "collection")) {
      const subtree = collectSubtree(fixture.items, collection.id);
      const result = importPostmanCollection(await exportText(fixture, { kind: "collection", itemId: collection.id }, "postman"));
      expect(result.warnings).toEqual([]);
      expect(comparable(result.items)).toEqual(comparable(asPostmanGivesBack(subtree)));
    }
  });
});
