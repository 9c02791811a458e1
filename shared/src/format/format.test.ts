import { describe, expect, it } from "vitest";
import { deepEqual } from "../json/deep-equal";
import { formatJson } from "./format-json";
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
    expect(deepEqual(JSON.parse(formatJson(text)!), JSON.parse(text))).toBe(true);
  });

  it("gives null rather than failing for nesting deeper than the stack", () => {
    expect(formatJson("[".repeat(200_000) + "]".repeat(200_000))).toBeNull();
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
