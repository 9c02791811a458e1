#!/usr/bin/env node
// Writes the extension → media type table that the HTTP engine and the page's code share, from a
// mime.types file ("type ext ext…" per line, "#" comments; Debian's media-types package by default).
// An extension listed under several types keeps the first one; keys are lower case and sorted.
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const source = process.argv[2] ?? "/etc/mime.types";
const target = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "shared", "src", "requests", "media-types.json");
const table = new Map();
for (const line of readFileSync(source, "utf8").split("\n")) {
  const [type, ...extensions] = line.replace(/#.*/, "").trim().split(/\s+/);
  if (!type) continue;
  for (const extension of extensions) {
    const key = extension.toLowerCase();
    if (!table.has(key)) table.set(key, type);
  }
}
if (table.size === 0) throw new Error(`no extensions in ${source}`);
const sorted = Object.fromEntries([...table].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
writeFileSync(target, `${JSON.stringify(sorted, null, 1)}\n`);
console.log(`wrote ${table.size} extensions to ${path.relative(process.cwd(), target)}`);
