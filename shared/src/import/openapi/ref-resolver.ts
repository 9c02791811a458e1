// Follows the document's own `$ref`s (JSON Pointers into the same document). References elsewhere,
// missing targets and cycles resolve to an empty object, so a hostile document cannot make the walk
// loop or recurse without end.
import { isJsonObject } from "../convert";

type Warn = (text: string) => void;

const EMPTY: Readonly<Record<string, unknown>> = Object.freeze({});

function pointerStep(segment: string): string {
  let decoded = segment;
  try {
    decoded = decodeURIComponent(segment);
  } catch {
    // A segment that is not valid percent-encoding is taken as written.
  }
  return decoded.replace(/~1/g, "/").replace(/~0/g, "~");
}

function refOf(value: unknown): string | undefined {
  return isJsonObject(value) && typeof value.$ref === "string" ? value.$ref : undefined;
}

export class RefResolver {
  constructor(
    private readonly document: unknown,
    private readonly warn: Warn,
  ) {}

  /** The value, or what its reference names, followed until it is no reference. */
  deref(value: unknown, followed: ReadonlySet<string> = new Set()): unknown {
    const seen = new Set(followed);
    let current = value;
    for (let ref = refOf(current); ref !== undefined; ref = refOf(current)) {
      if (!ref.startsWith("#/")) {
        this.warn("External $refs (other files or URLs) were left empty.");
        return EMPTY;
      }
      if (seen.has(ref)) return EMPTY;
      seen.add(ref);
      const target = this.walk(ref);
      if (target === undefined) {
        this.warn(`Unresolved $ref ${ref} was left empty.`);
        return EMPTY;
      }
      current = target;
    }
    return current;
  }

  /** The resolved value when it is an object, else an empty object. */
  obj(value: unknown): Record<string, unknown> {
    const resolved = this.deref(value);
    return isJsonObject(resolved) ? resolved : EMPTY;
  }

  private walk(ref: string): unknown {
    let node: unknown = this.document;
    for (const segment of ref.slice(2).split("/").map(pointerStep)) {
      if (Array.isArray(node)) {
        if (!/^(0|[1-9]\d*)$/.test(segment) || Number(segment) >= node.length) return undefined;
        node = node[Number(segment)];
      } else if (isJsonObject(node) && Object.hasOwn(node, segment)) {
        node = node[segment];
      } else {
        return undefined;
      }
    }
    return node;
  }
}
