import { describe, expect, it } from "vitest";
import { encodeUrl, ensureScheme } from "./encode-url";

describe("ensureScheme", () => {
  it.each([
    ["api.test/x", "http://api.test/x"],
    ["localhost:8080", "http://localhost:8080"],
    ["HTTPS://h", "HTTPS://h"],
    ["svn+ssh://h", "svn+ssh://h"],
    ["1http://h", "http://1http://h"],
  ])("%s -> %s", (url, expected) => expect(ensureScheme(url)).toBe(expected));
});

describe("encodeUrl", () => {
  it.each([
    ["http://h/a b?q=100% x#f g", "http://h/a%20b?q=100%25%20x#f%20g"],
    ["http://h/%2F%zz%4", "http://h/%2F%25zz%254"],
    ["http://h/é/😀?ü", "http://h/%C3%A9/%F0%9F%98%80?%C3%BC"],
    ["http://h/-._~:/?#[]@!$&'()*+,;=", "http://h/-._~:/?#[]@!$&'()*+,;="],
    ['http://h/"<>\\^`{|}', "http://h/%22%3C%3E%5C%5E%60%7B%7C%7D"],
    ["http://us er:pä@hé st:80/p q", "http://us er:pä@hé st:80/p%20q"],
    ["http://hé st", "http://hé st"],
    ["http://h?a b", "http://h?a%20b"],
    ["http://h/\uD800x", "http://h/%EF%BF%BDx"],
  ])("%s", (url, expected) => expect(encodeUrl(url)).toBe(expected));

  it("changes nothing the second time", () => {
    // A seeded generator over the characters that matter: escapes, stray percents, separators, non-ASCII.
    const alphabet = ["%", "2", "F", "z", "a", " ", "/", "?", "#", "&", "=", "é", "😀", "\uD83D", "\uDE00", "{", "}", "|", "@", ":", "[", "\\"];
    let seed = 12345;
    const next = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    for (let run = 0; run < 2000; run++) {
      const length = Math.floor(next() * 20);
      const tail = Array.from({ length }, () => alphabet[Math.floor(next() * alphabet.length)]).join("");
      const prefix = ["http://h", "h:8080", "", "https://a@b"][run % 4];
      const once = encodeUrl(prefix + tail);
      expect(encodeUrl(once)).toBe(once);
    }
  });
});
