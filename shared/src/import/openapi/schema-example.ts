// Example values for parameters and bodies: the document's own examples first, else values made up
// from the schema. Generation is bounded in depth and in size, whatever the schema.
import { isJsonObject } from "../convert";
import type { RefResolver } from "./ref-resolver";

const MAX_DEPTH = 5;
/** Values one example may hold before generation stops, so wide schemas cannot blow up. */
const MAX_EXAMPLE_NODES = 10_000;
/** allOf, oneOf and anyOf keep the depth; this bounds how deeply they may nest inside each other. */
const MAX_COMBINATION_NESTING = 32;

export const EXAMPLE_CUT_SHORT_WARNING = "Example values of very large or deeply nested schemas were cut short.";

const FORMAT_EXAMPLES: Readonly<Record<string, string>> = {
  "date-time": "2024-01-01T00:00:00Z",
  date: "2024-01-01",
  time: "00:00:00",
  uuid: "00000000-0000-0000-0000-000000000000",
  ipv4: "127.0.0.1",
  ipv6: "::1",
  email: "user@example.com",
  uri: "https://example.com",
  url: "https://example.com",
  hostname: "example.com",
};

export type DeclaredExample = { found: true; value: unknown } | { found: false };

/** The `example`, else the first `examples` entry with a value, else the first of an `examples` list. */
export function declaredExample(resolver: RefResolver, holder: Record<string, unknown>): DeclaredExample {
  if (Object.hasOwn(holder, "example")) return { found: true, value: holder.example };
  const examples = holder.examples;
  if (isJsonObject(examples)) {
    for (const entry of Object.values(examples)) {
      const resolved = resolver.obj(entry);
      if (Object.hasOwn(resolved, "value")) return { found: true, value: resolved.value };
    }
  } else if (Array.isArray(examples) && examples.length > 0) {
    return { found: true, value: examples[0] };
  }
  return { found: false };
}

function schemaType(schema: Record<string, unknown>): string | undefined {
  if (typeof schema.type === "string") return schema.type;
  if (Array.isArray(schema.type)) return schema.type.find((type): type is string => typeof type === "string" && type !== "null");
  if (isJsonObject(schema.properties)) return "object";
  if (Object.hasOwn(schema, "items")) return "array";
  return undefined;
}

/** Sets a key as plain data, so keys such as __proto__ from a document stay ordinary keys. */
function setOwn(object: Record<string, unknown>, key: string, value: unknown): void {
  Object.defineProperty(object, key, { value, enumerable: true, writable: true, configurable: true });
}

interface Generation {
  resolver: RefResolver;
  nodes: number;
  cutShort: boolean;
}

function generate(run: Generation, value: unknown, depth: number, path: ReadonlySet<object>, nesting: number): unknown {
  const schema = run.resolver.obj(value);
  if (path.has(schema) || depth > MAX_DEPTH) return null;
  if (++run.nodes > MAX_EXAMPLE_NODES || nesting > MAX_COMBINATION_NESTING) {
    run.cutShort = true;
    return null;
  }
  const declared = declaredExample(run.resolver, schema);
  if (declared.found) return declared.value;
  if (Object.hasOwn(schema, "default")) return schema.default;
  if (Object.hasOwn(schema, "const")) return schema.const;
  if (Array.isArray(schema.enum) && schema.enum.length > 0) return schema.enum[0];

  const onPath = new Set(path).add(schema);
  if (Array.isArray(schema.allOf)) {
    const merged: Record<string, unknown> = {};
    for (const part of schema.allOf) {
      const generated = generate(run, part, depth, onPath, nesting + 1);
      if (isJsonObject(generated)) for (const [key, item] of Object.entries(generated)) setOwn(merged, key, item);
    }
    return merged;
  }
  for (const alternatives of [schema.oneOf, schema.anyOf]) {
    if (Array.isArray(alternatives) && alternatives.length > 0) return generate(run, alternatives[0], depth, onPath, nesting + 1);
  }
  switch (schemaType(schema)) {
    case "object": {
      const object: Record<string, unknown> = {};
      if (depth >= MAX_DEPTH) return object;
      const properties = isJsonObject(schema.properties) ? schema.properties : {};
      for (const [key, property] of Object.entries(properties)) {
        setOwn(object, key, generate(run, property, depth + 1, onPath, 0));
        if (run.cutShort) break;
      }
      return object;
    }
    case "array":
      return depth >= MAX_DEPTH ? [] : [generate(run, schema.items, depth + 1, onPath, 0)];
    case "integer":
    case "number":
      return 0;
    case "boolean":
      return false;
    case "string":
      return (typeof schema.format === "string" && FORMAT_EXAMPLES[schema.format]) || "string";
    default:
      return null;
  }
}

/** An example value for a schema, or null; `warn` hears when the example had to be cut short. */
export function exampleFromSchema(
  resolver: RefResolver,
  schema: unknown,
  warn: (text: string) => void,
  depth = 0,
  path: ReadonlySet<object> = new Set(),
): unknown {
  const run: Generation = { resolver, nodes: 0, cutShort: false };
  const value = generate(run, schema, depth, path, 0);
  if (run.cutShort) warn(EXAMPLE_CUT_SHORT_WARNING);
  return value;
}
