import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { readSplitLayout, writeSplitLayout } from "./split-layout";
import { SplitPane } from "./SplitPane";

describe("split layouts", () => {
  it.each([
    { stored: "{broken", layout: null },
    { stored: "[40, 60]", layout: null },
    { stored: JSON.stringify({ "main-a": 40 }), layout: null },
    { stored: JSON.stringify({ "main-a": 40, "main-b": 60 }), layout: { "main-a": 40, "main-b": 60 } },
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
