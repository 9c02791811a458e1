import { WorkspaceFixture } from "../../shared/src/import/testing/workspace-items";
import { seededRandom } from "../../shared/src/import/testing/random-tree";
import { changedRecords, createSearchIndex } from "../../shared/src/search/search-index";
const random = seededRandom(26);
const NOUNS = ["users", "orders", "invoices", "payments", "products", "customers", "shipments", "refunds", "tokens", "reports", "webhooks", "sessions"];
const VERBS = ["List", "Get", "Create", "Update", "Delete", "Search", "Export", "Archive", "Restore", "Sync"];
const HOSTS = ["https://api.example.com", "{{baseUrl}}", "https://billing.example.net", "http://localhost:8080"];
const pick = <T,>(l: readonly T[]) => l[random(l.length)]!;
const fx = new WorkspaceFixture();
const cont: string[] = [];
for (let c = 0; c < 20; c++) { const col = fx.add("collection", null, { name: `${NOUNS[c % 12]} service ${c}` }); for (let f = 0; f < 10; f++) { const fo = fx.add("folder", col, { name: `${pick(NOUNS)} v${f}` }); cont.push(fo, fx.add("folder", fo, { name: `${pick(VERBS).toLowerCase()} flows` })); } }
for (let r = 0; r < 100000; r++) { const v = pick(VERBS), n = pick(NOUNS); fx.add("request", cont[r % cont.length]!, { name: `${v} ${n} ${r}`, method: "GET", url: `${pick(HOSTS)}/v${random(3) + 1}/${n}/${random(2) ? ":id" : `${r}`}?page={{page}}` }); }
let items = new Map(fx.items.map((i) => [i.id, i]));
const idx = createSearchIndex(); idx.sync(items.values());
const q = process.argv[2]!;
for (let run = 0; run < 3; run++) {
  const before = items; items = new Map(before); const t = fx.items[300]!; items.set(t.id, { ...t, payload: { ...t.payload!, name: `x${run}` } as any });
  idx.update(items, changedRecords(before, items));
  for (let n = 1; n <= q.length; n++) { const s = performance.now(); idx.search(q.slice(0, n)); const d = performance.now() - s; if (d > 20) console.log(JSON.stringify(q.slice(0, n)), d.toFixed(1)); }
}
