import { act, fireEvent, render, screen } from "@testing-library/react";
import { createVariableLookup, type VariableLookup } from "@velorn/shared";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { VariableContextProvider, type VariableContextValue } from "./variable-context";
import { highlightReferences } from "./highlight-references";
import { VariableHoverCard } from "./VariableHoverCard";
import { VariableInput } from "./VariableInput";

const lookup = createVariableLookup({
  environment: [
    { key: "baseUrl", value: "https://api.test" },
    { key: "token", value: "s3cret", secret: true },
  ],
});

function Field({ initial, context, onKeyDown }: { initial: string; context: VariableContextValue; onKeyDown?: () => void }) {
  const [value, setValue] = useState(initial);
  return (
    <VariableContextProvider value={context}>
      <VariableInput aria-label="URL" value={value} onChange={(event) => setValue(event.target.value)} onKeyDown={onKeyDown} />
      <output data-testid="value">{value}</output>
    </VariableContextProvider>
  );
}

const input = () => screen.getByLabelText("URL") as HTMLInputElement;
const typeAt = (text: string, caret = text.length) => {
  input().setSelectionRange(0, 0);
  fireEvent.change(input(), { target: { value: text, selectionStart: caret, selectionEnd: caret } });
  input().setSelectionRange(caret, caret);
  fireEvent.keyUp(input(), { key: "End" });
};

afterEach(() => vi.useRealTimers());

describe("VariableInput", () => {
  it("suggests names after two braces and completes the chosen one with the caret after it", () => {
    const callerKeys = vi.fn();
    render(<Field initial="" context={{ lookup }} onKeyDown={callerKeys} />);
    typeAt("GET {{ba");
    expect(screen.getByTestId("var-suggest")).toBeTruthy();
    expect(screen.getAllByRole("option").map((option) => option.textContent)).toEqual(["baseUrlEnvironment"]);
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(screen.getByTestId("value").textContent).toBe("GET {{baseUrl}}");
    expect(input().selectionStart).toBe("GET {{baseUrl}}".length);
    expect(screen.queryByTestId("var-suggest")).toBeNull();
    expect(callerKeys).not.toHaveBeenCalled();
  });

  it("closes the list when a closing brace is typed", () => {
    render(<Field initial="" context={{ lookup }} />);
    typeAt("{{ba");
    expect(screen.queryByTestId("var-suggest")).not.toBeNull();
    typeAt("{{ba}");
    expect(screen.queryByTestId("var-suggest")).toBeNull();
  });

  it("keeps the hover card open while the pointer rests on it, and closes it once the pointer leaves", () => {
    vi.useFakeTimers();
    render(<Field initial="{{token}}/users" context={{ lookup, onEdit: () => undefined }} />);
    const reference = input().parentElement!.querySelector("[data-var-name]")!;
    // jsdom lays nothing out: every box is at 0,0, so a move there is over the reference.
    fireEvent.mouseMove(reference, { clientX: 0, clientY: 0 });
    const card = screen.getByTestId("var-hover");
    fireEvent.mouseEnter(card.parentElement!);
    fireEvent.mouseMove(screen.getByTestId("var-hover-edit"), { clientX: 40, clientY: 30 });
    act(() => vi.advanceTimersByTime(1_000));
    expect(screen.queryByTestId("var-hover")).not.toBeNull();
    fireEvent.mouseLeave(card.parentElement!);
    act(() => vi.advanceTimersByTime(1_000));
    expect(screen.queryByTestId("var-hover")).toBeNull();
  });

  it("closes the hover card on Escape, the pointer still over its reference, and leaves the key to what lies around", () => {
    const aroundHeard = vi.fn();
    render(
      <div onKeyDown={aroundHeard}>
        <Field initial="{{baseUrl}}/users" context={{ lookup }} />
      </div>,
    );
    fireEvent.mouseMove(input().parentElement!.querySelector("[data-var-name]")!, { clientX: 0, clientY: 0 });
    expect(screen.queryByTestId("var-hover")).not.toBeNull();
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(screen.queryByTestId("var-hover")).toBeNull();
    // A menu or list opened over the field closes on the same key.
    expect(aroundHeard).toHaveBeenCalledOnce();
  });

  it("closes a card whose secret was shown once the pointer is elsewhere, with no leave event, and masks it again", () => {
    vi.useFakeTimers();
    render(
      <>
        <Field initial="{{token}}/users" context={{ lookup }} />
        <button type="button">Body</button>
      </>,
    );
    const hoverReference = () => fireEvent.mouseMove(input().parentElement!.querySelector("[data-var-name]")!, { clientX: 0, clientY: 0 });
    hoverReference();
    fireEvent.mouseEnter(screen.getByTestId("var-hover").parentElement!);
    // Out of the Tab order: Tab then Space would show the secret.
    expect(screen.getByRole("button", { name: "Show value" }).tabIndex).toBe(-1);
    fireEvent.click(screen.getByRole("button", { name: "Show value" }));
    expect(screen.getByTestId("var-hover-value").textContent).toBe("s3cret");
    fireEvent.pointerMove(screen.getByRole("button", { name: "Body" }));
    act(() => vi.advanceTimersByTime(1_000));
    expect(screen.queryByTestId("var-hover")).toBeNull();
    hoverReference();
    expect(screen.getByTestId("var-hover-value").textContent).toBe("••••••");
  });

  it("replaces the whole reference when completing in the middle of one", () => {
    render(<Field initial="{{bzzz}}/users" context={{ lookup }} />);
    typeAt("{{bazzz}}/users", 4);
    fireEvent.mouseDown(screen.getByTestId("var-suggest-baseUrl"));
    expect(screen.getByTestId("value").textContent).toBe("{{baseUrl}}/users");
  });

  it("moves the highlight with wrap-around and passes other keys to the caller", () => {
    const callerKeys = vi.fn();
    render(<Field initial="" context={{ lookup }} onKeyDown={callerKeys} />);
    typeAt("{{");
    const options = () => screen.getAllByRole("option");
    expect(options()[0]!.getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(input(), { key: "ArrowUp" });
    expect(options().at(-1)!.getAttribute("aria-selected")).toBe("true");
    expect(input().getAttribute("aria-activedescendant")).toBe(options().at(-1)!.id);
    fireEvent.keyDown(input(), { key: "ArrowDown" });
    expect(options()[0]!.getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(input(), { key: "a" });
    expect(callerKeys).toHaveBeenCalledTimes(1);
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(screen.queryByTestId("var-suggest")).toBeNull();
  });

  it("colours known and unknown references and keeps names as text", () => {
    render(<Field initial={'{{baseUrl}}/{{<img src=x onerror="boom()">}}'} context={{ lookup }} />);
    const spans = [...document.querySelectorAll<HTMLElement>("[data-var-name]")];
    expect(spans.map((span) => [span.dataset.varName, span.dataset.varState, span.dataset.varIndex])).toEqual([
      ["baseUrl", "valid", "0"],
      ['<img src=x onerror="boom()">', "invalid", "1"],
    ]);
    expect(spans[0]!.style.color).toBe("var(--vn-color-syntax-variableValid)");
    expect(spans[1]!.style.color).toBe("var(--vn-color-syntax-variableInvalid)");
    expect(document.querySelector("img")).toBeNull();
  });

  it("draws a long text in blocks that keep every reference's order and the text itself", () => {
    const text = Array.from({ length: 100 }, (_, index) => `a${index} {{${index % 3 === 0 ? "baseUrl" : "nope"}}} `).join("");
    render(<Field initial={text} context={{ lookup }} />);
    const spans = [...document.querySelectorAll<HTMLElement>("[data-var-name]")];
    expect(spans.map((span) => Number(span.dataset.varIndex))).toEqual(Array.from({ length: 100 }, (_, index) => index));
    expect(spans.filter((span) => span.dataset.varState === "valid")).toHaveLength(34);
    expect(document.querySelector(".vn-var-input__mirror")!.textContent).toBe(`${text} `);
    const plain = render(<>{highlightReferences(text, lookup)}</>);
    expect(plain.container.textContent).toBe(text);
  });

  it("offers no suggestions when read-only", () => {
    render(
      <VariableContextProvider value={{ lookup }}>
        <VariableInput aria-label="URL" readOnly value="{{ba" onChange={() => undefined} />
      </VariableContextProvider>,
    );
    expect(input().getAttribute("aria-autocomplete")).toBeNull();
    fireEvent.click(input());
    expect(screen.queryByTestId("var-suggest")).toBeNull();
  });

  it("is a plain input outside a variable context", () => {
    render(<VariableInput aria-label="URL" defaultValue="{{baseUrl}}" />);
    expect(document.querySelector("[data-var-name]")).toBeNull();
    expect(input().value).toBe("{{baseUrl}}");
  });
});

describe("VariableHoverCard", () => {
  const card = (name: string, context: Partial<VariableContextValue> = {}, cardLookup: VariableLookup = lookup) =>
    render(<VariableHoverCard name={name} lookup={cardLookup} onEdit={context.onEdit} onAdd={context.onAdd} />);

  it("hides a secret's value until it is shown", () => {
    card("token");
    expect(screen.getByTestId("var-hover-value").textContent).toBe("••••••");
    fireEvent.click(screen.getByRole("button", { name: "Show value" }));
    expect(screen.getByTestId("var-hover-value").textContent).toBe("s3cret");
    fireEvent.click(screen.getByRole("button", { name: "Hide value" }));
    expect(screen.getByTestId("var-hover-value").textContent).toBe("••••••");
  });

  it.each([
    ["with", true],
    ["without", false],
  ])("offers Add variable for an unknown name only %s an add handler", (_case, withAdd) => {
    const onAdd = vi.fn();
    card("<b>nope</b>", { onAdd: withAdd ? onAdd : undefined });
    expect(screen.getByTestId("var-hover-missing").textContent).toBe("Not found in active scopes");
    expect(document.querySelector("b")).toBeNull();
    const add = screen.queryByTestId("var-hover-add");
    expect(add !== null).toBe(withAdd);
    if (add) {
      fireEvent.click(add);
      expect(onAdd).toHaveBeenCalledWith("<b>nope</b>");
    }
  });

  it("names a dynamic variable's scope Dynamic unless a scope defines it", () => {
    card("$timestamp");
    expect(screen.getByTestId("var-hover-scope").textContent).toBe("Dynamic");
    expect(screen.getByTestId("var-hover-description").textContent).toBe("Current Unix timestamp in seconds");
    card("$timestamp", {}, createVariableLookup({ collection: [{ key: "$timestamp", value: "" }] }));
    expect(screen.getAllByTestId("var-hover-scope")[1]!.textContent).toBe("Collection");
    expect(screen.getAllByTestId("var-hover-value")[0]!.textContent).toBe("(empty)");
  });

  it("edits in the variable's own scope without taking the focus", () => {
    const onEdit = vi.fn();
    card("baseUrl", { onEdit });
    const edit = screen.getByTestId("var-hover-edit");
    expect(edit.textContent).toBe("Edit in Environment");
    expect(fireEvent.mouseDown(edit)).toBe(false);
    fireEvent.click(edit);
    expect(onEdit).toHaveBeenCalledWith("environment");
  });
});

