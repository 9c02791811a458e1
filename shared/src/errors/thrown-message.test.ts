import { describe, expect, it } from "vitest";
import { thrownMessage } from "./thrown-message";

class RefusedError extends Error {
  override name = "RefusedError";
}

describe("thrownMessage", () => {
  it.each([
    { thrown: new Error("disk full"), fallback: undefined, text: "disk full" },
    { thrown: new RefusedError("not allowed"), fallback: "Couldn't save", text: "not allowed" },
    { thrown: new Error(""), fallback: "Couldn't save", text: "" },
    { thrown: "plain text", fallback: undefined, text: "plain text" },
    { thrown: 42, fallback: undefined, text: "42" },
    { thrown: undefined, fallback: undefined, text: "undefined" },
    { thrown: { code: "E" }, fallback: "Couldn't save", text: "Couldn't save" },
    { thrown: null, fallback: "", text: "" },
  ])("gives $text for $thrown with fallback $fallback", ({ thrown, fallback, text }) => {
    expect(thrownMessage(thrown, fallback)).toBe(text);
  });
});
