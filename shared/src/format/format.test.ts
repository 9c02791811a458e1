import { describe, expect, it } from "vitest";
import { deepEqual } from "../json/deep-equal";
import { formatJson } from "./format-json";
import { FORMAT_OUTPUT_LIMIT, TOO_LARGE_TO_FORMAT } from "./format-limit";
import { formatXml } from "./format-xml";

const lines = (...text: string[]) => text.join("\n");

describe("formatJson", () => {
  it.each([
    ["an object holding an array", '{"a":[1,2]}', lines("{", '  "a": [', "    1,", "    2", "  ]", "}")],
    ["integer-like keys in written order", '{"b":1,"10":2,"a":3,"2":4}', lines("{", '  "b": 1,', '  "10": 2,', '  "a": 3,', '  "2": 4', "}")],
    ["a repeated name: first place, last value", '{"x":1,"y":2,"x":3}', lines("{", '  "x": 3,', '  "y": 2', "}")],
    ["empty containers inline", '{"o":{},"l":[ ]}', lines("{", '  "o": {},', '  "l": []', "}")],
    ["numbers in shortest form", "[1.0, 1e2, -0.50, 2E-3, 1e21, -0, -0.0, 123456789012345]", lines("[", "  1,", "  100,", "  -0.5,", "  0.002,", "  1e+21,", "  0,", "  0,", "  123456789012345", "]")],
    ["a 19-digit id kept as written", '{"id":1234567890123456789}', lines("{", '  "id": 1234567890123456789', "}")],
    ["a fraction a double would round kept as written", "[0.10000000000000000001]", lines("[", "  0.10000000000000000001", "]")],
    ["a number beyond the double range kept as written", "[1e400]", lines("[", "  1e400", "]")],
    ["strings with minimal escaping", '["\\u0041\\/\\"\\n\\u00e9"]', lines("[", '  "A/\\"\\né"', "]")],
    ["a bare scalar", ' "text" ', '"text"'],
    ["a repeated name deep inside", '[1,{"o":{"x":1,"x":[2]}}]', lines("[", "  1,", "  {", '    "o": {', '      "x": [', "        2", "      ]", "    }", "  }", "]")],
    ["a lone surrogate escaped, a pair kept", '["\\ud800", "\u{1F600}", "\ud800"]', lines("[", '  "\\ud800",', '  "\u{1F600}",', '  "\\ud800"', "]")],
  ])("prints %s", (_case, text, printed) => {
    expect(formatJson(text)).toBe(printed);
  });

  it.each([
    ["trailing comma", "[1,]"],
    ["single quotes", "{'a':1}"],
    ["leading zero", "[01]"],
    ["text after the value", "{} x"],
    ["unterminated object", '{"a":1'],
    ["raw control character in a string", '["a\u0001"]'],
    ["empty text", ""],
    ["bare word", "undefined"],
  ])("gives null for %s", (_case, text) => {
    expect(formatJson(text)).toBeNull();
  });

  it("prints a value that reads back as the same JSON", () => {
    const text = '{"name":"ü\\t","n":[true,false,null,{"deep":[[],{"k":-12.5e-1}]}],"s":""}';
    expect(deepEqual(JSON.parse(formatJson(text) as string), JSON.parse(text))).toBe(true);
  });

});

const nested = (depth: number, open: string, inner: string, close: string) => open.repeat(depth) + inner + close.repeat(depth);

// Small texts whose layout would be huge (each level indents every line below it), and texts nested
// deeper than a reader's stack: formatting gives up on them, whatever the machine, at the limit.
describe("hostile texts", () => {
  it.each([
    ["JSON of 13,000 nested arrays (26 KB)", () => formatJson(nested(13_000, "[", "", "]"))],
    ["JSON of 30,000 nested arrays", () => formatJson(nested(30_000, "[", "1", "]"))],
    ["JSON nested deeper than the stack", () => formatJson(nested(200_000, "[", "", "]"))],
    ["JSON of nested objects with a repeated name at the bottom", () => formatJson(nested(13_000, '{"a":', '{"x":1,"x":2}', "}"))],
    ["JSON nested deeper than the stack with a repeated name", () => formatJson(nested(200_000, "[", '{"x":1,"x":2}', "]"))],
    ["XML of 20,000 nested elements (140 KB)", () => formatXml(nested(20_000, "<item>", "x", "</item>"))],
    ["XML nested 200,000 deep", () => formatXml(nested(200_000, "<a>", "", "</a>"))],
  ])("%s is too large to format", (_case, format) => {
    expect(format()).toBe(TOO_LARGE_TO_FORMAT);
  });

  it.each([
    ["JSON", formatJson, '{"a":[1,{"b":[2,3]}],"c":"d"}'],
    ["JSON with a repeated name", formatJson, '{"a":[1,{"b":[2,3]}],"a":"d"}'],
    ["XML", formatXml, "<a><b><c>x</c></b><d/></a>"],
  ])("%s gives up one character past the limit, and not at it", (_case, format, text) => {
    const printed = format(text) as string;
    expect(typeof printed).toBe("string");
    expect(format(text, printed.length)).toBe(printed);
    expect(format(text, printed.length - 1)).toBe(TOO_LARGE_TO_FORMAT);
  });

  it("formats a body of the largest size shown formatted whose layout stays within the limit", () => {
    const text = JSON.stringify({ items: Array.from({ length: 50_000 }, (_, i) => ({ id: i, name: `item ${i}` })) });
    const printed = formatJson(text);
    expect(typeof printed === "string" && printed.length).toBeLessThanOrEqual(FORMAT_OUTPUT_LIMIT);
    expect(JSON.parse(printed as string)).toEqual(JSON.parse(text));
  });
});

describe("formatXml", () => {
  it.each([
    ["a root holding one short element", "<root><item>text</item></root>", lines("<root>", "  <item>text</item>", "</root>")],
    [
      "declaration, comment, self-closing tag and nesting",
      '<?xml version="1.0"?>\n<a>\n  <!-- note -->\n  <b x="1"/>\n  <c><d>1</d>\n</c></a>',
      lines('<?xml version="1.0"?>', "<a>", "  <!-- note -->", '  <b x="1"/>', "  <c>", "    <d>1</d>", "  </c>", "</a>"),
    ],
    ["stray closing tags never go below depth 0", "</x></y><z/>", lines("</x>", "</y>", "<z/>")],
    ["text beside child elements on lines of its own", "<p>hi <b>there</b> you</p>", lines("<p>", "  hi", "  <b>there</b>", "  you", "</p>")],
  ])("lays out %s", (_case, text, printed) => {
    expect(formatXml(text)).toBe(printed);
  });

  it.each([["text that begins with a letter", "root<a/>"], ["empty text", "  "]])("gives null for %s", (_case, text) => {
    expect(formatXml(text)).toBeNull();
  });
});
