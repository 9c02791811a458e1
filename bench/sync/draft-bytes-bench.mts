// The bytes one keystroke writes to the device's store of unsaved documents, when the user keeps
// many of them (edits of saved requests left unsaved), beside the same keystroke with that document
// alone: the floor. The documents go through the tab store into a SQLite file with the host's schema.
import { RequestPayload } from "../../shared/src/index.ts";
import { readyCrypto } from "../../shared/src/crypto/testing/ready-crypto.ts";
import { installLocalStoreServices, installPageStorage } from "../../web/src/test/page-services.ts";
import { draftsSaved, resetTabs, tabActions, tabsStore, type TabDocument } from "../../web/src/workspace/tabs-store.ts";
import { bytesWritten, printAgainstFloor } from "./bytes-per-edit.mts";

const SIZES = (process.env.SIZES ?? "100,1000").split(",").map(Number);

await readyCrypto();
const userId = "0190aaaa-0000-7000-8000-000000000002";
const saved = RequestPayload.parse({ name: "Orders", url: "https://api.example.test/orders", method: "GET", headers: [{ id: "h1", key: "Accept", value: "application/json" }] });
const itemId = (n: number) => `0190cccc-0000-7000-8000-${n.toString(16).padStart(12, "0")}`;

/** One keystroke in an unsaved edit while `kept` other edits of the workspace wait unsaved beside it. */
async function keystrokeBeside(kept: number, run: number): Promise<number> {
  installPageStorage();
  const services = installLocalStoreServices();
  resetTabs();
  const workspaceId = `0190bbbb-0000-7000-8000-${(kept * 10 + run).toString(16).padStart(12, "0")}`;
  const owner = { userId, workspaceId };
  try {
    await tabActions.hydrate(userId, workspaceId);
    for (let n = 0; n <= kept; n++) {
      tabActions.open(userId, workspaceId, itemId(n));
      tabActions.setDraft(itemId(n), { ...saved, name: `Orders ${n} (edited)` }, { owner, type: "request", saved });
    }
    await draftsSaved(userId, workspaceId);
    const typed = tabsStore.getState().drafts[itemId(0)] as RequestPayload;
    return await bytesWritten(services.db, async () => {
      tabActions.setDraft(itemId(0), { ...typed, url: `${typed.url}?page=${run}` } as TabDocument, { owner, type: "request", saved });
      await draftsSaved(userId, workspaceId);
    });
  } finally {
    services.close();
  }
}

await printAgainstFloor("draft bytes benchmark", SIZES, keystrokeBeside, (kept) => `one keystroke beside ${kept.toLocaleString("en")} unsaved documents`);
