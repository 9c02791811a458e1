// Reads a large collection text with one stray trailing comma, which only the YAML parser accepts.
import { parentPort, workerData } from "node:worker_threads";
import { readImport } from "../../shared/src/index";
import { generateCollection } from "./generate-collection.mts";

const megabytes = (workerData as { data: { megabytes: number } }).data.megabytes;
const text = generateCollection(Math.round(megabytes * 525), Math.round(megabytes * 26)).replace(/}\s*]\s*}$/, "},]}");
const start = performance.now();
const reading = readImport(text);
const seconds = ((performance.now() - start) / 1000).toFixed(2);
const outcome = reading.state === "ready" ? `${reading.result.items.length} items` : reading.state;
parentPort!.postMessage(`${outcome} from ${(text.length / 1e6).toFixed(1)} MB, read in ${seconds} s of the worker's time`);
