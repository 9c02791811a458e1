import { describe, expect, it } from "vitest";
import type { VariableRow } from "../schemas/rows";
import { withVariableSet } from "./variable-rows";

const row = (id: string, key: string, value: string, enabled = true, secret = false): VariableRow => ({
  id,
  key,
  value,
  description: `about ${key}`,
  enabled,
  secret,
});

describe("withVariableSet", () => {
  it("sets the first row of the key, enabling it and keeping its other fields", () => {
    const rows = [row("1", "a", "x"), row("2", "token", "old", false, true), row("3", "token", "second")];
    const changed = withVariableSet(rows, "token", "new");
    expect(changed).toEqual([rows[0], row("2", "token", "new", true, true), rows[2]]);
    expect(rows[1]!.value).toBe("old");
  });

  it("appends a new enabled, non-secret row for a new key", () => {
    const rows = [row("1", "a", "x")];
    expect(withVariableSet(rows, "A", "y")).toEqual([
      rows[0],
      { id: expect.stringMatching(/^[0-9a-f]{8}-[0-9a-f]{4}-7/), key: "A", value: "y", description: "", enabled: true, secret: false },
    ]);
  });
});
