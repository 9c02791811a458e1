// A large workspace written into a seeded account on the local server, for the benchmarks that
// measure the real window against it: one collection, 200 folders and requests spread over them.
import type { SeededAccount } from "../../e2e/harness/seeded-workbench.ts";
import { seedItems } from "../../e2e/harness/seeded-workbench.ts";

const FOLDERS = 200;

/** Fills the account's workspace with `size` items in all. */
export function seedLargeWorkspace(account: SeededAccount, size: number): Promise<void> {
  return seedItems(account, (seed) => {
    const collection = seed.createCollection("Orders API");
    const folders = Array.from({ length: FOLDERS }, (_, n) => seed.createFolder(collection.id, `Folder ${n}`)!.id);
    seed.editTogether(() => {
      for (let n = 0; n < size - FOLDERS - 1; n++) {
        seed.createRequest(folders[n % FOLDERS]!, { name: `Request ${n}`, url: `{{baseUrl}}/orders/${n}?expand=items`, headers: [{ id: "h", key: "Accept", value: "application/json" }] });
      }
    });
  });
}
