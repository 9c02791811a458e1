import { describe, expect, it } from "vitest";
import { defaultDynamicSources, dynamicVariables, type DynamicSources } from "./dynamic-variables";
import { createVariableLookup, lookupVariable, type VariableSource } from "./lookup";
import { findVariableRefs } from "./references";
import {
  MAX_NESTED_EXPANSIONS,
  RESOLUTION_BUDGET,
  resolveVariables,
  resolveVariablesDetailed,
  unresolvedVariables,
} from "./resolve";

const vars = (entries: Record<string, string>): VariableSource[] =>
  Object.entries(entries).map(([key, value]) => ({ key, value }));

/** A chain v1 -> v2 -> … -> v<count>, whose last value is "end". */
function chain(count: number): VariableSource[] {
  return Array.from({ length: count }, (_, index) => ({
    key: `v${index + 1}`,
    value: index + 1 === count ? "end" : `<${index + 1}>{{v${index + 2}}}`,
  }));
}

describe("references", () => {
  it.each([
    ["{{ baseUrl }}/x", [{ name: "baseUrl", start: 0, end: 13 }]],
    ["a{{x}}b{{y}}", [{ name: "x", start: 1, end: 6 }, { name: "y", start: 7, end: 12 }]],
    ["{{{x}}}", [{ name: "x", start: 1, end: 6 }]],
    ["{{   }} {{}} {{a\nb}} {{a\rb}}", []],
    ["no braces }} here", []],
    ["😀{{v}}", [{ name: "v", start: 2, end: 7 }]],
  ])("finds the references of %j", (text, refs) => {
    expect(findVariableRefs(text)).toEqual(refs);
  });
});

describe("the lookup", () => {
  it("takes the first counting row in scope order and within a scope", () => {
    const lookup = createVariableLookup({
      local: [{ key: "who", value: "local" }],
      environment: [
        { key: "who", value: "env" },
        { key: "off", value: "disabled", enabled: false },
        { key: "off", value: "enabled" },
        { key: "twice", value: "first" },
        { key: "twice", value: "second" },
        { key: "", value: "empty key" },
        { key: "token", value: "s3cret", secret: true },
      ],
      collection: [{ key: "col", value: "c" }],
      globals: [
        { key: "who", value: "global" },
        { key: "col", value: "global col" },
        { key: " spaced ", value: "kept as written" },
      ],
    });
    expect(lookup.list()).toEqual([
      { name: "who", value: "local", scope: "local", secret: false },
      { name: "off", value: "enabled", scope: "environment", secret: false },
      { name: "twice", value: "first", scope: "environment", secret: false },
      { name: "token", value: "s3cret", scope: "environment", secret: true },
      { name: "col", value: "c", scope: "collection", secret: false },
      { name: " spaced ", value: "kept as written", scope: "global", secret: false },
    ]);
    expect(lookupVariable("$guid", lookup)).toEqual({ name: "$guid", value: null, scope: "dynamic", secret: false });
    expect(lookupVariable("missing", lookup)).toBeUndefined();
    expect(lookupVariable("who", createVariableLookup({ environment: vars({ who: "env" }), globals: vars({ who: "g" }) })))
      .toMatchObject({ value: "env", scope: "environment" });
  });
});

describe("resolveVariables", () => {
  it.each([
    ["trims names", vars({ baseUrl: "https://h" }), "{{ baseUrl }}/a", "https://h/a"],
    ["leaves unknown and empty references", vars({}), "{{nope}} {{  }} {{}}", "{{nope}} {{  }} {{}}"],
    ["keeps outer braces", vars({ x: "1" }), "{{{x}}}", "{1}"],
    ["is case-sensitive", vars({ Host: "h" }), "{{host}}{{Host}}", "{{host}}h"],
    ["expands values recursively", vars({ a: "<{{b}}>", b: "[{{c}}]", c: "c" }), "{{a}}", "<[c]>"],
    ["expands a variable twice on two branches", vars({ a: "{{b}}-{{b}}", b: "x" }), "{{a}}{{a}}", "x-xx-x"],
    ["leaves a two-step cycle", vars({ a: "{{b}}", b: "{{a}}" }), "{{a}}", "{{a}}"],
    ["leaves a self reference", vars({ a: "x{{a}}" }), "{{a}}", "x{{a}}"],
    ["lets a user variable hide a generator", vars({ $guid: "mine" }), "{{$guid}}", "mine"],
    ["returns text without references as it is", vars({ a: "1" }), "a}} b {{", "a}} b {{"],
  ])("%s", (_name, rows, text, expected) => {
    expect(resolveVariables(text, createVariableLookup({ environment: rows }))).toBe(expected);
  });

  it("expands at most ten variables inside one another", () => {
    const lookup = createVariableLookup({ environment: chain(MAX_NESTED_EXPANSIONS + 1) });
    const prefix = Array.from({ length: MAX_NESTED_EXPANSIONS }, (_, i) => `<${i + 1}>`).join("");
    expect(resolveVariables("{{v1}}", lookup)).toBe(`${prefix}{{v${MAX_NESTED_EXPANSIONS + 1}}}`);
    const ten = createVariableLookup({ environment: chain(MAX_NESTED_EXPANSIONS) });
    expect(resolveVariables("{{v1}}", ten)).toBe(`${prefix.slice(0, prefix.lastIndexOf("<"))}end`);
  });

  it("generates dynamic values at every use and at every level", () => {
    let next = 0;
    const sources: DynamicSources = { random: () => (next++ % 10) / 10, randomBytes: (n) => new Uint8Array(n), now: () => 0 };
    const lookup = createVariableLookup({ environment: vars({ n: "{{$randomInt}}" }) });
    expect(resolveVariables("{{n}},{{n}},{{$randomInt}}", lookup, { sources })).toBe("0,100,200");
    const guids = resolveVariables("{{$guid}} {{$guid}}", lookup).split(" ");
    expect(guids[0]).not.toBe(guids[1]);
  });

  describe("the expansion budget", () => {
    /** Ten levels, each value referring to the next level `width` times. */
    function fanOut(width: number): VariableSource[] {
      return Array.from({ length: 10 }, (_, level) => ({
        key: `l${level}`,
        value: level === 9 ? "x" : `{{l${level + 1}}}`.repeat(width),
      }));
    }

    it("resolves a fan-out that fits in full", () => {
      const result = resolveVariablesDetailed("{{l0}}", createVariableLookup({ environment: fanOut(2) }));
      expect(result).toEqual({ text: "x".repeat(2 ** 9), truncated: false });
    });

    it("stops an exponential fan-out and leaves the rest as written", () => {
      const result = resolveVariablesDetailed("{{l0}}", createVariableLookup({ environment: fanOut(10) }));
      expect(result.truncated).toBe(true);
      expect(result.text.length).toBeLessThan(RESOLUTION_BUDGET.characters + RESOLUTION_BUDGET.expansions * 10);
      expect(result.text).toContain("x");
      expect(result.text).toContain("{{l");
    });

    it("counts generated values and leaves the rest unread once no expansion is left", () => {
      let generated = 0;
      const sources = { ...defaultDynamicSources, random: () => (generated++, 0.5) };
      const result = resolveVariablesDetailed("{{$randomInt}}".repeat(RESOLUTION_BUDGET.expansions + 3), createVariableLookup({}), { sources });
      expect(result.truncated).toBe(true);
      expect(generated).toBe(RESOLUTION_BUDGET.expansions);
      expect(result.text).toBe("500".repeat(RESOLUTION_BUDGET.expansions) + "{{$randomInt}}".repeat(3));
    });

    it("stops long values by their length", () => {
      const long = "y".repeat(1_000_000);
      const lookup = createVariableLookup({ environment: vars({ big: long }) });
      const result = resolveVariablesDetailed("{{big}}".repeat(10), lookup);
      expect(result.truncated).toBe(true);
      const expanded = Math.floor(RESOLUTION_BUDGET.characters / long.length);
      expect(result.text).toBe(long.repeat(expanded) + "{{big}}".repeat(10 - expanded));
    });
  });
});

describe("unresolvedVariables", () => {
  it.each([
    ["{{host}}/{{host}}/{{$guid}}", {}, ["host"]],
    ["{{a}}{{b}}{{c}}", { b: "1" }, ["a", "c"]],
    ["{{cyc}}", { cyc: "{{cyc}}" }, []],
    ["{{via}}", { via: "{{missing}}" }, []],
  ])("of %s", (text, defined, names) => {
    expect(unresolvedVariables(text, createVariableLookup({ environment: vars(defined) }))).toEqual(names);
  });
});

describe("dynamic variables", () => {
  const fixed = (random: number): DynamicSources => ({
    random: () => random,
    randomBytes: (n) => Uint8Array.from({ length: n }, (_, i) => i * 17),
    now: () => Date.UTC(2026, 0, 2, 3, 4, 5, 6),
  });
  const generate = (name: string, random: number) => dynamicVariables[name]!.generate(fixed(random));

  it.each([
    ["$timestamp", 0, String(Math.floor(Date.UTC(2026, 0, 2, 3, 4, 5, 6) / 1000))],
    ["$isoTimestamp", 0, "2026-01-02T03:04:05.006Z"],
    ["$randomInt", 0, "0"],
    ["$randomInt", 0.999999, "1000"],
    ["$randomFirstName", 0, "Asha"],
    ["$randomFirstName", 0.95, "Jon"],
    ["$randomLastName", 0.5, "Khan"],
    ["$randomBoolean", 0.49, "true"],
    ["$randomBoolean", 0.5, "false"],
    ["$randomAlphaNumeric", 0, "a"],
    ["$randomAlphaNumeric", 0.999, "9"],
  ])("%s with r = %d gives %s", (name, random, value) => {
    expect(generate(name, random)).toBe(value);
  });

  it("forms e-mail addresses from the name lists on an example domain", () => {
    expect(generate("$randomEmail", 0)).toBe("asha.rao1@example.com");
    expect(generate("$randomEmail", 0.999)).toBe("jon.kim999@example.com");
  });

  it.each(["$guid", "$randomUUID"])("%s is a version-4 UUID from the random bytes", (name) => {
    const value = generate(name, 0);
    expect(value).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(value).toBe("00112233-4455-4677-8899-aabbccddeeff");
  });
});
