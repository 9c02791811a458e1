// What a test can ask the engine about the strings it holds: which texts stay alive is what tells
// whether a closed response let go of its body.
import { getHeapSnapshot } from "node:v8";

/** A text in the engine's own heap (texts made outside it, such as a buffer's, count little in a snapshot). */
export const heapText = (text: string): string => JSON.parse(JSON.stringify(text)) as string;

/** The size of the largest string the engine still holds, after the full collection a heap snapshot makes. */
export async function largestStringHeld(): Promise<number> {
  const chunks: Buffer[] = [];
  for await (const chunk of getHeapSnapshot()) chunks.push(chunk as Buffer);
  const { snapshot, nodes } = JSON.parse(Buffer.concat(chunks).toString("utf8")) as {
    snapshot: { meta: { node_fields: string[]; node_types: [string[]] } };
    nodes: number[];
  };
  const fields = snapshot.meta.node_fields;
  const [typeAt, sizeAt] = [fields.indexOf("type"), fields.indexOf("self_size")];
  const typeNames = snapshot.meta.node_types[0];
  let largest = 0;
  for (let node = 0; node < nodes.length; node += fields.length) {
    if (/string/.test(typeNames[nodes[node + typeAt]!]!)) largest = Math.max(largest, nodes[node + sizeAt]!);
  }
  return largest;
}
