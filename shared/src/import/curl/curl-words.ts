// From a pasted command text to the words a POSIX shell would hand to curl.
import { parse, type ParseEntry } from "shell-quote";

/**
 * Joins continued lines: a backslash at a line end, and, for commands copied from the Windows command
 * prompt (recognised by a caret before a double quote or a line break), a caret at a line end, with
 * every other caret dropped in favour of the character it escapes.
 */
export function joinCurlLines(text: string): string {
  const joined = text.replace(/\\\r?\n/g, " ");
  if (!/\^["\r\n]/.test(joined)) return joined;
  return joined.replace(/\^\r?\n/g, " ").replace(/\^([\s\S])/g, "$1");
}

const SIMPLE_ESCAPES: Readonly<Record<string, number>> = {
  a: 0x07, b: 0x08, e: 0x1b, E: 0x1b, f: 0x0c, n: 0x0a, r: 0x0d, t: 0x09, v: 0x0b,
  "\\": 0x5c, "'": 0x27, '"': 0x22, "?": 0x3f,
};

const utf8 = new TextEncoder();
const utf8Text = new TextDecoder("utf-8");

/** Decodes the body of an ANSI-C quoted word ($'…'), from `start` up to its closing quote. */
function decodeAnsiC(text: string, start: number): { value: string; end: number } {
  const bytes: number[] = [];
  const pushText = (chunk: string) => bytes.push(...utf8.encode(chunk));
  let i = start;
  while (i < text.length && text[i] !== "'") {
    const char = text[i]!;
    if (char !== "\\" || i + 1 >= text.length) {
      const codePoint = text.codePointAt(i)!;
      pushText(String.fromCodePoint(codePoint));
      i += codePoint > 0xffff ? 2 : 1;
      continue;
    }
    const next = text[i + 1]!;
    i += 2;
    const hexRun = (max: number) => {
      const digits = /^[0-9a-fA-F]+/.exec(text.slice(i, i + max))?.[0] ?? "";
      i += digits.length;
      return digits;
    };
    if (next in SIMPLE_ESCAPES) bytes.push(SIMPLE_ESCAPES[next]!);
    else if (next === "x") {
      const digits = hexRun(2);
      if (digits) bytes.push(parseInt(digits, 16));
      else pushText("\\x");
    } else if (next === "u" || next === "U") {
      const digits = hexRun(next === "u" ? 4 : 8);
      const codePoint = parseInt(digits, 16);
      if (digits && codePoint <= 0x10ffff) pushText(String.fromCodePoint(codePoint));
      else pushText(`\\${next}${digits}`);
    } else if (/[0-7]/.test(next)) {
      const digits = next + (/^[0-7]{0,2}/.exec(text.slice(i, i + 2))?.[0] ?? "");
      i += digits.length - 1;
      bytes.push(parseInt(digits, 8) & 0xff);
    } else if (next === "c" && i < text.length) {
      bytes.push(text.charCodeAt(i) & 0x1f);
      i += 1;
    } else pushText(`\\${next}`);
  }
  return { value: utf8Text.decode(new Uint8Array(bytes)), end: i + 1 };
}

const singleQuoted = (value: string) => `'${value.split("'").join("'\\''")}'`;

/** Characters that end a shell word: blanks and the control and redirection operators. */
const WORD_END = /[\s|&;<>()]/;

/**
 * Rewrites the text into the plain POSIX form the word reader understands: ANSI-C quoted words ($'…',
 * as browsers copy requests for bash) become single-quoted words, and a "#" inside an unquoted word
 * (a URL's fragment) is escaped, since the shell starts a comment only at the beginning of a word
 * and the word reader would start one anywhere. Quotes and escapes elsewhere are left alone.
 */
export function toPlainShellText(text: string): string {
  if (!text.includes("$'") && !text.includes("#")) return text;
  let out = "";
  let i = 0;
  let quote: "'" | '"' | null = null;
  // Whether the character read last belongs to a word, so that a "#" now would not begin one.
  let inWord = false;
  while (i < text.length) {
    const char = text[i]!;
    if (quote === "'") {
      if (char === "'") quote = null;
      out += char;
      i += 1;
    } else if (char === "\\") {
      out += text.slice(i, i + 2);
      i += 2;
      inWord = true;
    } else if (quote === '"') {
      if (char === '"') quote = null;
      out += char;
      i += 1;
    } else if (char === "$" && text[i + 1] === "'") {
      const { value, end } = decodeAnsiC(text, i + 2);
      out += singleQuoted(value);
      i = end;
      inWord = true;
    } else if (char === "#" && !inWord) {
      // A comment runs to the line's end; quotes in it open nothing.
      const lineEnd = text.indexOf("\n", i);
      const end = lineEnd === -1 ? text.length : lineEnd;
      out += text.slice(i, end);
      i = end;
    } else {
      if (char === "'" || char === '"') quote = char;
      else if (char === "#") out += "\\";
      inWord = !WORD_END.test(char);
      out += char;
      i += 1;
    }
  }
  return out;
}

/** The command's words after "curl", up to the first shell control operator; comments are dropped. */
export function curlWords(text: string): string[] {
  // Variables stay as written ($HOST), since the shell that would expand them is not here.
  const entries: ParseEntry[] = parse(toPlainShellText(joinCurlLines(text)), (name) => `$${name}`);
  const words: string[] = [];
  for (const entry of entries) {
    if (typeof entry === "string") words.push(entry);
    else if ("comment" in entry) continue;
    else if (entry.op === "glob") words.push(entry.pattern);
    else break;
  }
  return words.slice(1);
}
