import type { KeyValueRow } from "@velorn/shared";
import { fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState } from "react";
import { describe, expect, it } from "vitest";
import { TooltipProvider } from "./Tooltip";
import { KeyValueTable, type KeyValueTableProps } from "./KeyValueTable";

let latest: KeyValueRow[] = [];

function Editable(props: Partial<KeyValueTableProps> & { initial?: KeyValueRow[] }) {
  const [rows, setRows] = useState<KeyValueRow[]>(props.initial ?? []);
  const next = useRef(1);
  return (
    <TooltipProvider>
      <KeyValueTable
        testIdPrefix="headers"
        makeId={() => `id-${next.current++}`}
        {...props}
        rows={rows}
        onChange={(changed) => {
          latest = changed;
          setRows(changed);
        }}
      />
    </TooltipProvider>
  );
}

const input = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;
const row = (id: string, key: string, value: string, enabled = true): KeyValueRow => ({ id, key, value, description: "", enabled });

describe("KeyValueTable", () => {
  it("turns typing in the trailing row into a new row and keeps the caret there", () => {
    render(<Editable />);
    expect(screen.queryByTestId("headers-enabled-0")).toBeNull();
    expect(screen.queryByTestId("headers-delete-0")).toBeNull();

    fireEvent.change(input("headers-key-0"), { target: { value: "a" } });
    expect(latest).toEqual([row("id-1", "a", "")]);
    const key = input("headers-key-0");
    expect(document.activeElement).toBe(key);
    expect(key.selectionStart).toBe(1);
    expect(input("headers-key-1").value).toBe("");

    fireEvent.change(input("headers-value-1"), { target: { value: "v" } });
    expect(latest.map((r) => [r.key, r.value])).toEqual([["a", ""], ["", "v"]]);
    expect(document.activeElement).toBe(input("headers-value-1"));
  });

  it("leaves the rows an edit does not touch as they are drawn", () => {
    render(<Editable initial={[row("r1", "a", "1"), row("r2", "b", "2")]} />);
    const untouched = screen.getByTestId("headers-row-1").parentElement!;
    const observer = new MutationObserver(() => undefined);
    observer.observe(untouched, { subtree: true, attributes: true, childList: true, characterData: true });
    fireEvent.change(input("headers-value-0"), { target: { value: "11" } });
    const edited = screen.getByTestId("headers-row-0");
    const changes = observer
      .takeRecords()
      .map((record) => ({ record, inRow: (record.target instanceof Element ? record.target : record.target.parentElement)?.closest("tr") }))
      .filter(({ inRow }) => inRow && inRow !== edited)
      .map(({ record, inRow }) => `${inRow!.dataset.testid} ${record.type} ${record.attributeName ?? ""}`);
    observer.disconnect();
    expect(latest.map((r) => r.value)).toEqual(["11", "2"]);
    // The engine lays out and paints again every input React gives its type and name afresh.
    expect(changes).toEqual([]);
  });

  it("edits, disables and deletes rows in place", () => {
    render(<Editable initial={[row("r1", "a", "1"), row("r2", "b", "2")]} />);
    fireEvent.change(input("headers-value-0"), { target: { value: "one" } });
    fireEvent.click(input("headers-enabled-1"));
    expect(latest).toEqual([row("r1", "a", "one"), row("r2", "b", "2", false)]);
    expect(screen.getByTestId("headers-row-1").className).toContain("disabled");

    fireEvent.click(screen.getByTestId("headers-delete-0"));
    expect(latest).toEqual([row("r2", "b", "2", false)]);
  });

  it.each([
    { mode: "readOnly", props: { readOnly: true }, keyReadOnly: true, valueReadOnly: true, checkboxDisabled: true },
    { mode: "fixedKeys", props: { fixedKeys: true }, keyReadOnly: true, valueReadOnly: false, checkboxDisabled: false },
  ])("offers no trailing row and no delete in $mode", ({ props, keyReadOnly, valueReadOnly, checkboxDisabled }) => {
    render(<Editable {...props} initial={[row("r1", "a", "1")]} />);
    expect(screen.queryByTestId("headers-row-1")).toBeNull();
    expect(screen.queryByTestId("headers-delete-0")).toBeNull();
    expect(input("headers-key-0").readOnly).toBe(keyReadOnly);
    expect(input("headers-value-0").readOnly).toBe(valueReadOnly);
    expect(input("headers-enabled-0").disabled).toBe(checkboxDisabled);
  });

  it("hides the description column when asked", () => {
    render(<Editable showDescription={false} initial={[row("r1", "a", "1")]} />);
    expect(screen.queryByTestId("headers-desc-0")).toBeNull();
    expect(screen.getByTestId("headers-table").querySelectorAll("th")).toHaveLength(4);
  });

  it("switches to bulk text and back, keeping row ids for keys that stay", () => {
    render(<Editable bulkEdit initial={[row("r1", "a", "1"), row("r2", "b", "2", false)]} />);
    const toggle = screen.getByTestId("headers-bulk-toggle");
    expect(toggle.textContent).toBe("Bulk Edit");
    fireEvent.click(toggle);

    const text = screen.getByTestId("headers-bulk") as HTMLTextAreaElement;
    expect(text.value).toBe("a:1\n//b:2");
    expect(screen.getByRole("textbox", { name: "Bulk edit" })).toBe(text);
    fireEvent.change(text, { target: { value: "a:1\n//b:2\nc" } });
    expect(latest).toEqual([row("r1", "a", "1"), row("r2", "b", "2", false), row("id-1", "c", "")]);
    // The text stays as typed while it is open.
    expect(text.value).toBe("a:1\n//b:2\nc");

    expect(toggle.textContent).toBe("Key-Value Edit");
    fireEvent.click(toggle);
    expect(input("headers-key-2").value).toBe("c");
  });

  it("stops typing at a row's bounds, and leaves out a pasted line past them with why, keeping the rest", () => {
    render(<Editable bulkEdit initial={[row("r1", "a", "1")]} />);
    expect([input("headers-key-0").maxLength, input("headers-value-0").maxLength, input("headers-desc-0").maxLength]).toEqual([1_024, 100_000, 1_024]);
    fireEvent.click(screen.getByTestId("headers-bulk-toggle"));
    const text = screen.getByTestId("headers-bulk") as HTMLTextAreaElement;
    const pasted = `a:1\nbig:${"v".repeat(100_001)}\nc:3`;
    fireEvent.change(text, { target: { value: pasted } });
    expect(screen.getByTestId("headers-bulk-refused").textContent).toBe("Line 2 was left out: its value is longer than 100,000 characters.");
    expect(latest.map((each) => each.key)).toEqual(["a", "c"]);
    expect(text.value).toBe(pasted);

    fireEvent.change(text, { target: { value: "a:1\nbig:small\nc:3" } });
    expect(screen.queryByTestId("headers-bulk-refused")).toBeNull();
    expect(latest.map((each) => each.key)).toEqual(["a", "big", "c"]);
  });

  it("offers no bulk editing when read-only", () => {
    render(<Editable bulkEdit readOnly />);
    expect(screen.queryByTestId("headers-bulk-toggle")).toBeNull();
  });
});
