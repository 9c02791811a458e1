import type { VariableRow } from "@velorn/shared";
import { fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { TooltipProvider } from "../design/Tooltip";
import { VariablesTable, type VariablesTableProps } from "./VariablesTable";

const row = (id: string, key: string, value: string, extra: Partial<VariableRow> = {}): VariableRow => ({ id, key, value, description: "", enabled: true, secret: false, ...extra });

let latest: VariableRow[] = [];

function Editable({ initial = [], prefix = "vars", ...props }: Partial<VariablesTableProps> & { initial?: VariableRow[]; prefix?: string }) {
  const [rows, setRows] = useState(initial);
  return (
    <VariablesTable
      testIdPrefix={prefix}
      {...props}
      variables={rows}
      onChange={(next) => {
        latest = next;
        setRows(next);
      }}
    />
  );
}

const mount = (props: Parameters<typeof Editable>[0]) =>
  render(
    <TooltipProvider>
      <Editable {...props} />
    </TooltipProvider>,
  );
const input = (testId: string) => screen.getByTestId(testId) as HTMLInputElement;

describe("VariablesTable", () => {
  it("has the columns and their labels for assistive technology", () => {
    mount({ initial: [row("a", "base", "x")] });
    const headers = within(screen.getByTestId("vars-table")).getAllByRole("columnheader");
    expect(headers.map((cell) => cell.getAttribute("aria-label") ?? cell.textContent)).toEqual(["Enabled", "Variable", "Value", "Secret", "Description", "Actions"]);
    expect([input("vars-key-0").placeholder, input("vars-desc-0").placeholder]).toEqual(["Variable", "Description"]);
    expect(input("vars-key-0").className).toContain("vn-mono");
  });

  it("turns typing in the trailing row into an enabled, non-secret row and keeps typing there", () => {
    mount({});
    expect(screen.queryByTestId("vars-enabled-0")).toBeNull();
    expect(screen.queryByTestId("vars-secret-0")).toBeNull();
    expect(screen.queryByTestId("vars-delete-0")).toBeNull();
    fireEvent.change(input("vars-key-0"), { target: { value: "a" } });
    expect(latest).toEqual([{ id: expect.stringMatching(/^[0-9a-f-]{36}$/), key: "a", value: "", description: "", enabled: true, secret: false }]);
    expect(document.activeElement).toBe(input("vars-key-0"));
    expect(input("vars-key-0").selectionStart).toBe(1);

    fireEvent.change(input("vars-desc-1"), { target: { value: "d" } });
    expect(latest.map((each) => [each.key, each.description])).toEqual([["a", ""], ["", "d"]]);
    expect(document.activeElement).toBe(input("vars-desc-1"));
  });

  it("edits, disables, marks secret and deletes rows", () => {
    mount({ initial: [row("1", "a", "1"), row("2", "b", "2")] });
    fireEvent.change(input("vars-value-0"), { target: { value: "one" } });
    fireEvent.click(input("vars-enabled-1"));
    fireEvent.click(input("vars-secret-0"));
    expect(latest).toEqual([row("1", "a", "one", { secret: true }), row("2", "b", "2", { enabled: false })]);
    expect(screen.getByTestId("vars-row-1").className).toContain("disabled");
    fireEvent.click(screen.getByTestId("vars-delete-0"));
    expect(latest).toEqual([row("2", "b", "2", { enabled: false })]);
  });

  it("filters by key, ignoring case, and edits the right rows of the full list", () => {
    mount({ initial: [row("1", "Token", "t"), row("2", "base", "b"), row("3", "x_tok", "x")], filter: "  TOK " });
    expect(screen.getAllByTestId(/^vars-row-/).map((each) => each.dataset.testid)).toEqual(["vars-row-0", "vars-row-2"]);
    // No trailing row while filtering: it would add a row that the filter hides.
    expect(screen.queryByTestId("vars-row-3")).toBeNull();
    fireEvent.click(screen.getByTestId("vars-delete-2"));
    expect(latest.map((each) => each.key)).toEqual(["Token", "base"]);
    fireEvent.change(input("vars-value-0"), { target: { value: "t2" } });
    expect(latest.map((each) => each.value)).toEqual(["t2", "b"]);
  });

  it("says so when the filter matches nothing", () => {
    mount({ initial: [row("1", "base", "b")], filter: " nope " });
    expect(screen.getByTestId("vars-no-match").textContent).toBe("No variables match “nope”");
    expect(screen.queryByTestId("vars-row-0")).toBeNull();
  });

  it("hides a secret value until revealed, in this table only, its reveal button out of the Tab order", () => {
    const rows = [row("s", "token", "hunter2", { secret: true }), row("p", "plain", "x")];
    render(
      <TooltipProvider>
        <Editable initial={rows} prefix="one" />
        <Editable initial={rows} prefix="two" />
      </TooltipProvider>,
    );
    expect([input("one-value-0").type, input("one-value-0").placeholder]).toEqual(["password", "Value"]);
    expect(screen.queryByTestId("one-reveal-1")).toBeNull();
    const reveal = screen.getByTestId("one-reveal-0");
    expect(reveal.getAttribute("aria-label")).toBe("Show value");
    expect(reveal.tabIndex).toBe(-1);
    fireEvent.click(reveal);
    expect(input("one-value-0").type).toBe("text");
    expect(screen.getByTestId("one-reveal-0").getAttribute("aria-label")).toBe("Hide value");
    expect(input("two-value-0").type).toBe("password");
  });

  it("is read-only without losing the reveal", () => {
    mount({ initial: [row("s", "token", "hunter2", { secret: true, description: "d" }), row("p", "plain", "x")], readOnly: true });
    for (const id of ["vars-key-0", "vars-value-0", "vars-desc-0", "vars-value-1"]) expect(input(id).readOnly).toBe(true);
    expect(input("vars-enabled-0").disabled).toBe(true);
    expect(input("vars-secret-0").disabled).toBe(true);
    expect(screen.queryByTestId("vars-delete-0")).toBeNull();
    expect(screen.queryByTestId("vars-row-2")).toBeNull();
    fireEvent.click(screen.getByTestId("vars-reveal-0"));
    expect(input("vars-value-0")).toMatchObject({ type: "text", value: "hunter2" });
  });

  it("draws again only the row an edit changes, and the trailing row", () => {
    const drawn: string[] = [];
    mount({
      initial: [row("1", "a", "1"), row("2", "b", "2"), row("3", "c", "3")],
      renderValueInput: (props) => {
        drawn.push(props["data-testid"]);
        return <input {...props} />;
      },
    });
    drawn.length = 0;
    fireEvent.change(input("vars-value-1"), { target: { value: "22" } });
    expect(drawn).toEqual(["vars-value-1", "vars-value-3"]);
    expect(latest.map((each) => each.value)).toEqual(["1", "22", "3"]);
    drawn.length = 0;
    fireEvent.click(screen.getByTestId("vars-delete-0"));
    // The rows after a deleted one move up a place, so each is drawn at its new place.
    expect(drawn).toEqual(["vars-value-0", "vars-value-1", "vars-value-2"]);
    expect(input("vars-value-0").value).toBe("22");
  });

  it("draws plain values with the given input", () => {
    mount({ initial: [row("1", "a", "1")], renderValueInput: (props) => <input {...props} data-custom="yes" /> });
    expect(input("vars-value-0").dataset.custom).toBe("yes");
    expect(input("vars-value-1").dataset.custom).toBe("yes");
  });
});
