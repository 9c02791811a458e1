// Time of importing a large generated OpenAPI document (and one twice its size, for linearity), and of
// importing curl commands one at a time as the URL bar's paste does.
import { importCurl } from "../../shared/src/import/curl/curl-import";
import { detectImportFormat } from "../../shared/src/import/detect-format";
import { runImport } from "../../shared/src/import/run-import";
import { againstTarget } from "../target.mts";

const DOCUMENT_TARGET_SECONDS = 5;
const CURL_TARGET_MS = 1;

function openApiDocument(operations: number): string {
  const paths: Record<string, unknown> = {};
  for (let i = 0; i < operations; i++) {
    const path = `/resources${i % 500}/items${i}/{itemId}`;
    paths[path] = {
      [i % 2 === 0 ? "get" : "post"]: {
        tags: [`tag${i % 200}`],
        summary: `Operation ${i}`,
        description: "Reads or writes one item of the resource. ".repeat(35),
        parameters: [
          { name: "itemId", in: "path", required: true, schema: { type: "string", format: "uuid" } },
          { name: "limit", in: "query", required: i % 3 === 0, schema: { type: "integer", default: 20 } },
          { name: "X-Request-Id", in: "header", schema: { type: "string" }, description: "Correlates logs." },
        ],
        requestBody: { content: { "application/json": { schema: { $ref: "#/components/schemas/Item" } } } },
        responses: { "200": { description: "OK", content: { "application/json": { schema: { $ref: "#/components/schemas/Item" } } } } },
      },
    };
  }
  return JSON.stringify({
    openapi: "3.1.0",
    info: { title: "Generated API", description: "A large generated description." },
    servers: [{ url: "https://api.example.test/v1" }],
    components: {
      securitySchemes: { token: { type: "http", scheme: "bearer" } },
      schemas: {
        Item: {
          type: "object",
          properties: {
            id: { type: "string", format: "uuid" },
            name: { type: "string" },
            created: { type: "string", format: "date-time" },
            tags: { type: "array", items: { type: "string" } },
            owner: { type: "object", properties: { id: { type: "integer" }, email: { type: "string", format: "email" } } },
          },
        },
      },
    },
    paths,
  });
}

function timeDocument(operations: number) {
  const text = openApiDocument(operations);
  const started = performance.now();
  const result = runImport(detectImportFormat(text));
  const seconds = (performance.now() - started) / 1000;
  const requests = result.items.filter((item) => item.type === "request").length;
  if (requests !== operations) throw new Error(`imported ${requests} of ${operations} operations`);
  return { megabytes: text.length / 1_048_576, seconds, items: result.items.length };
}

const base = timeDocument(10_000);
const doubled = timeDocument(20_000);
console.log(
  `OpenAPI import of 10000 operations (${base.megabytes.toFixed(1)} MB, ${base.items} items): ${base.seconds.toFixed(3)} s ` +
    againstTarget(base.seconds, DOCUMENT_TARGET_SECONDS, "s"),
);
console.log(`OpenAPI import of 20000 operations (${doubled.megabytes.toFixed(1)} MB): ${doubled.seconds.toFixed(3)} s, ${(doubled.seconds / base.seconds).toFixed(2)}× the time`);

const commands = Array.from(
  { length: 2_000 },
  (_, i) =>
    `curl 'https://api.example.test/v1/orders/${i}?expand=lines&page=${i % 7}' \\\n  -X POST \\\n  -H 'accept: application/json' \\\n` +
    `  -H 'authorization: Bearer token-${i}' \\\n  -H 'content-type: application/json' \\\n` +
    `  --data-raw $'{"note":"it\\'s order ${i}","lines":[{"sku":"A-${i}","qty":${i % 5}}]}' --compressed -sSL`,
);
const samples = commands.map((command) => {
  const started = performance.now();
  importCurl(command);
  return performance.now() - started;
});
samples.sort((a, b) => a - b);
const median = samples[samples.length >> 1]!;
const p99 = samples[Math.floor(samples.length * 0.99)]!;
console.log(
  `curl import, 2000 commands one at a time: median ${median.toFixed(3)} ms, p99 ${p99.toFixed(3)} ms, max ${samples[samples.length - 1]!.toFixed(3)} ms ` +
    againstTarget(p99, CURL_TARGET_MS, "ms each"),
);
