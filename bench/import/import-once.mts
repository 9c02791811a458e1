// One measured import in a fresh process, so that its peak memory is its own; prints the figures as JSON.
import { detectImportFormat, runImport } from "../../shared/src/index";
import { generateCollection } from "./generate-collection.mts";

const [requests, folders] = process.argv.slice(2).map(Number) as [number, number];
const text = generateCollection(requests, folders);

const seconds = (start: bigint) => Number(process.hrtime.bigint() - start) / 1e9;
const parseStart = process.hrtime.bigint();
const detected = detectImportFormat(text);
const parseSeconds = seconds(parseStart);
const buildStart = process.hrtime.bigint();
const result = runImport(detected);
const buildSeconds = seconds(buildStart);

process.stdout.write(
  JSON.stringify({
    requests,
    megabytes: text.length / 1e6,
    parseSeconds,
    buildSeconds,
    totalSeconds: parseSeconds + buildSeconds,
    peakRssMegabytes: process.resourceUsage().maxRSS / 1024,
    items: result.items.length,
  }),
);
