import { describe, expect, it } from "vitest";
import { MASK, maskHistoryUrl } from "./history-record";

describe("the URL the history keeps in clear", () => {
  const secrets = { names: new Set(["api_key"]), values: ["tok en/1", "s3cr3t"], variableOf: new Map<string, string>() };

  it.each([
    ["a user without a password", "https://ann@api.test/a", `https://${MASK}@api.test/a`],
    ["an @ after the authority, which is no user", "https://api.test/users/@ann?q=a@b", "https://api.test/users/@ann?q=a@b"],
    ["a secret with a lower-case escape in the path", "https://api.test/x/tok%20en%2f1/y", `https://api.test/x/${MASK}/y`],
    ["a secret with + for its blank in the fragment", "https://api.test/x#t=tok+en/1", `https://api.test/x#t=${MASK}`],
    ["a secret inside a longer path segment", "https://api.test/bot-s3cr3t-x/send", `https://api.test/bot-${MASK}-x/send`],
    ["a credential's name whatever its value", "https://api.test/x?api_key=open&page=2", `https://api.test/x?api_key=${MASK}&page=2`],
    ["nothing secret", "https://api.test/orders?page=2#top", "https://api.test/orders?page=2#top"],
  ])("masks %s", (_case, url, kept) => {
    expect(maskHistoryUrl(url, secrets)).toBe(kept);
  });
});
