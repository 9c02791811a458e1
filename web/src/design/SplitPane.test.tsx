import { fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { readSplitLayout, writeSplitLayout } from "./split-layout";
import { SplitPane } from "./SplitPane";

describe("split layouts", () => {
  it.each([
    { stored: "{broken", layout: null },
    { stored: "[40, 60]", layout: null },
    { stored: JSON.stringify({ "main-a": 40 }), layout: null },
    { stored: JSON.stringify({ "main-a": 40, "main-b": 60 }), layout: { "main-a": 40, "main-b": 60 } },
    { stored: JSON.stringify({ "main-a": 33.3333, "main-b": 66.6667 }), layout: { "main-a": 33.3333, "main-b": 66.6667 } },
    { stored: '{"main-a":1e308,"main-b":60}', layout: null },
    { stored: JSON.stringify({ "main-a": -10, "main-b": 110 }), layout: null },
    { stored: JSON.stringify({ "main-a": 0, "main-b": 100 }), layout: null },
    { stored: JSON.stringify({ "main-a": 20, "main-b": 20 }), layout: null },
  ])("reads $stored as $layout", ({ stored, layout }) => {
    localStorage.setItem("vn.layout.main", stored);
    expect(readSplitLayout("main")).toEqual(layout);
  });

  it("writes under the split's own key", () => {
    writeSplitLayout("req", { "req-a": 30, "req-b": 70 });
    expect(localStorage.getItem("vn.layout.req")).toBe('{"req-a":30,"req-b":70}');
  });

  it("renders both panels with ids derived from the split's id", () => {
    localStorage.setItem("vn.layout.main", "not json");
    render(<SplitPane id="main" first={<p>left</p>} second={<p>right</p>} />);
    expect(screen.getByText("left").closest("[data-panel]")?.id).toBe("main-a");
    expect(screen.getByText("right").closest("[data-panel]")?.id).toBe("main-b");
    expect(screen.getByRole("separator")).toBeTruthy();
  });
});

const SPLIT_WIDTH = 1000;

/**
 * jsdom lays nothing out, and the resizer measures its group before it moves a separator: give a
 * side-by-side split a fixed width, its first panel, the 1 px separator and the second panel in a row.
 */
function layOutSideBySide() {
  const boxOf = (element: HTMLElement): { left: number; width: number } => {
    if (element.dataset.group) return { left: 0, width: SPLIT_WIDTH };
    if (!element.parentElement?.dataset.group) return { left: 0, width: 0 };
    if (element.dataset.panel && element.id.endsWith("-a")) return { left: 0, width: 300 };
    if (element.dataset.panel) return { left: 301, width: SPLIT_WIDTH - 301 };
    return { left: 300, width: 1 };
  };
  vi.spyOn(HTMLElement.prototype, "offsetWidth", "get").mockImplementation(function (this: HTMLElement) {
    return boxOf(this).width;
  });
  vi.spyOn(HTMLElement.prototype, "offsetLeft", "get").mockImplementation(function (this: HTMLElement) {
    return boxOf(this).left;
  });
  vi.spyOn(HTMLElement.prototype, "offsetHeight", "get").mockReturnValue(600);
  vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
    const { left, width } = boxOf(this);
    return new DOMRect(left, 0, width, 600);
  });
}

/** The first panel's size in per cent, as the separator announces it and the panel is drawn. */
function firstPanelSize(): { announced: number; drawn: number } {
  const drawn = Number((document.getElementById("main-a") as HTMLElement).style.flexGrow) * 100;
  return { announced: Number(screen.getByRole("separator").getAttribute("aria-valuenow")), drawn };
}

describe("SplitPane", () => {
  beforeEach(layOutSideBySide);

  const split = () => <SplitPane id="main" defaultSizes={[40, 60]} first={<p>left</p>} second={<p>right</p>} />;

  it.each([
    { case: "a saved layout", stored: JSON.stringify({ "main-a": 25, "main-b": 75 }), first: 25 },
    { case: "a layout of another split", stored: JSON.stringify({ "other-a": 25, "other-b": 75 }), first: 40 },
    { case: "text that is not JSON", stored: "{25", first: 40 },
    { case: "nothing saved", stored: null, first: 40 },
  ])("starts from $case with a first panel of $first%", ({ stored, first }) => {
    if (stored !== null) localStorage.setItem("vn.layout.main", stored);
    render(split());
    const size = firstPanelSize();
    expect(size.announced).toBe(first);
    expect(size.drawn).toBeCloseTo(first, 0);
  });

  it("saves a resize and starts from it the next time", () => {
    const first = render(split());
    const before = firstPanelSize().announced;
    expect(localStorage.getItem("vn.layout.main")).toBeNull();

    fireEvent.keyDown(screen.getByRole("separator"), { key: "ArrowRight" });
    const resized = firstPanelSize().announced;
    expect(resized).toBeGreaterThan(before);
    expect(JSON.parse(localStorage.getItem("vn.layout.main")!)).toEqual({ "main-a": resized, "main-b": 100 - resized });

    first.unmount();
    render(split());
    expect(firstPanelSize().announced).toBe(resized);
  });

  it("keeps resizing when the layout cannot be saved", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("quota", "QuotaExceededError");
    });
    render(split());
    const before = firstPanelSize().announced;
    fireEvent.keyDown(screen.getByRole("separator"), { key: "ArrowLeft" });
    expect(firstPanelSize().announced).toBeLessThan(before);
  });
});
