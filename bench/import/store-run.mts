// The floor of every import benchmark: the Node import of a generated collection into a workspace
// over a SQLite file, in a process of its own, until the server holds every item.
import { execFileSync } from "node:child_process";
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));

export interface StoreRun {
  requests: number;
  items: number;
  seconds: number;
  peakRssMegabytes: number;
}

/** The import's items created in a workspace over a SQLite file, as the import dialog makes them, until the server holds them all. */
export function storeRun(requests: number, folders: number): StoreRun {
  const output = execFileSync(process.execPath, ["--import", "tsx", `${here}import-into-store-once.mts`, String(requests), String(folders)], { encoding: "utf8", maxBuffer: 1 << 20 });
  return JSON.parse(output) as StoreRun;
}
