// Parses each line's [input, base] with the URL class of the running Node (a WHATWG URL parser) and
// prints one JSON line per case: the parts when it parses, {ok:false} when it does not.
import { createInterface } from "node:readline";

const lines = createInterface({ input: process.stdin, crlfDelay: Infinity });
const out = [];
for await (const line of lines) {
  if (!line) continue;
  const [input, base] = JSON.parse(line);
  try {
    const url = base === null ? new URL(input) : new URL(input, base);
    out.push(JSON.stringify({ ok: true, href: url.href, hostname: url.hostname, port: url.port }));
  } catch {
    out.push(JSON.stringify({ ok: false }));
  }
}
process.stdout.write(out.join("\n") + "\n");
