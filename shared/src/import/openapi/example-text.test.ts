import { describe, expect, it } from "vitest";
import type { RequestPayload } from "../../schemas/payloads";
import { EXAMPLE_TEXT_BUDGET, EXAMPLE_TEXT_BUDGET_WARNING, ExampleTextBudget } from "./example-text";
import { importOpenApi } from "./openapi-import";

describe("example text", () => {
  const sparse: unknown[] = [1];
  sparse[2] = 3;
  it.each([
    ["an object with nested lists", { a: [1, { b: [] }], c: {}, d: "x" }],
    ["texts that need escapes and unusual keys", { "q\"\n": "é\u2028😀\\", "": [""], __proto__x: null }],
    ["numbers JSON writes in its own way", [-0, 1e21, 1.5e-7, Infinity, NaN, 2 ** 53]],
    ["what JSON leaves out or writes as null", { u: undefined, f: () => 1, list: [undefined, () => 1, Symbol("s")], s: sparse }],
    ["a value with toJSON", { when: new Date(0), nested: { toJSON: (key: string) => `key ${key}` } }],
    ["a bare scalar", 42],
    ["null", null],
  ])("writes %s as JSON.stringify does", (_case, value) => {
    const budget = new ExampleTextBudget(() => {});
    expect(budget.write(value, true)).toBe(JSON.stringify(value, null, 2));
    expect(budget.write(value, false)).toBe(JSON.stringify(value));
  });

  it("writes a text as it is and gives the empty text for what JSON cannot write", () => {
    const budget = new ExampleTextBudget(() => {});
    expect(budget.write('{"a": 1}', true)).toBe('{"a": 1}');
    expect(budget.write(undefined, true)).toBe("");
  });

  it("writes up to its budget exactly, then nothing more, warning once", () => {
    const heard: string[] = [];
    const budget = new ExampleTextBudget((text) => heard.push(text), 12);
    expect(budget.write([1, 2], false)).toBe("[1,2]");
    expect(budget.write("seven", false)).toBe("seven");
    expect(budget.write("[]", false)).toBe("[]");
    expect(budget.spent).toBe(false);
    expect(budget.write("x", false)).toBeNull();
    expect(budget.write("", false)).toBeNull();
    expect(budget.spent).toBe(true);
    expect(heard).toEqual([EXAMPLE_TEXT_BUDGET_WARNING]);
  });

  it("stops writing a value that refers to itself", () => {
    const loop: unknown[] = [];
    loop.push(loop);
    expect(new ExampleTextBudget(() => {}, 1_000).write(loop, true)).toBeNull();
  });
});

/** A schema of about 10,000 values, which one example may still hold. */
function wideSchema() {
  const inner = Object.fromEntries(Array.from({ length: 99 }, (_, i) => [`field${i}`, { type: "string", format: "date-time" }]));
  return { type: "object", properties: Object.fromEntries(Array.from({ length: 100 }, (_, i) => [`group${i}`, { type: "object", properties: inner }])) };
}

/** A small document whose one large schema is the body of many operations. */
function multiplyingDocument(operations: number, media = "application/json") {
  const paths: Record<string, unknown> = {};
  for (let i = 0; i < operations; i++) {
    paths[`/things/${i}`] = {
      post: {
        parameters: [{ name: "q", in: "query", required: true, example: { $ref: "#/components/schemas/Big" } }],
        requestBody: { content: { [media]: { schema: { $ref: "#/components/schemas/Big" } } } },
      },
    };
  }
  return { openapi: "3.1.0", info: { title: "Hostile" }, paths, components: { schemas: { Big: wideSchema() } } };
}

const bodiesOf = (items: ReturnType<typeof importOpenApi>["items"]) =>
  items.filter((item) => item.type === "request").map((item) => item.payload as RequestPayload);

describe("the example budget of one import", () => {
  it("leaves bodies empty once a schema shared by many operations has written the import's budget", () => {
    const result = importOpenApi(multiplyingDocument(200));
    const requests = bodiesOf(result.items);
    expect(requests).toHaveLength(200);
    const written = requests.map((request) => request.body.raw.length);
    const total = written.reduce((sum, length) => sum + length, 0);
    // Without the budget these bodies would hold about 60 million characters.
    expect(total).toBeLessThanOrEqual(EXAMPLE_TEXT_BUDGET);
    expect(written[0]).toBeGreaterThan(100_000);
    expect(written.at(-1)).toBe(0);
    // Once one body is left empty, so is every later one.
    const firstEmpty = written.indexOf(0);
    expect(written.slice(firstEmpty).every((length) => length === 0)).toBe(true);
    expect(result.warnings.filter((warning) => warning === EXAMPLE_TEXT_BUDGET_WARNING)).toHaveLength(1);
  });

  it("counts form rows and parameter values against the same budget", () => {
    const budget = 800_000;
    const requests = bodiesOf(importOpenApi(multiplyingDocument(4, "application/x-www-form-urlencoded"), budget).items);
    const texts = requests.flatMap((request) => [...request.params, ...request.body.urlencoded].map((row) => row.value));
    expect(texts.reduce((sum, text) => sum + text.length, 0)).toBeLessThanOrEqual(budget);
    const [first, , , last] = requests;
    expect(first!.body.urlencoded.every((row) => row.value.length > 1_000)).toBe(true);
    expect(first!.params[0]!.value).toBe('{"$ref":"#/components/schemas/Big"}');
    expect(last!.body.urlencoded.every((row) => row.value === "")).toBe(true);
    expect(last!.params[0]!.value).toBe("");
  });
});
