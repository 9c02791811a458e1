import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ContextMenu } from "./ContextMenu";
import { DropdownMenu } from "./DropdownMenu";
import type { MenuEntry } from "./menu-entries";

const entries = (onSelect: () => void): MenuEntry[] => [
  { kind: "label", label: "Item" },
  { label: "Rename", onSelect, testId: "menu-rename" },
  { kind: "separator" },
  { label: "Delete", onSelect, testId: "menu-delete", danger: true },
];

interface MenuForm {
  name: string;
  /** Renders the menu and gives the control that has the focus before it opens. */
  mount(restoreFocus: boolean, onSelect: () => void): HTMLElement;
  open(control: HTMLElement): void;
}

const forms: MenuForm[] = [
  {
    name: "DropdownMenu",
    mount: (restoreFocus, onSelect) => {
      render(<DropdownMenu trigger={<button>More</button>} entries={entries(onSelect)} restoreFocus={restoreFocus} />);
      return screen.getByRole("button", { name: "More" });
    },
    open: (trigger) => fireEvent.keyDown(trigger, { key: "Enter" }),
  },
  {
    name: "ContextMenu",
    mount: (restoreFocus, onSelect) => {
      render(
        <ContextMenu entries={entries(onSelect)} restoreFocus={restoreFocus}>
          <div>
            <button>Orders</button>
          </div>
        </ContextMenu>,
      );
      return screen.getByRole("button", { name: "Orders" });
    },
    open: (control) => fireEvent.contextMenu(control, { clientX: 10, clientY: 10 }),
  },
];

const closings = [
  { how: "Escape", close: () => fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" }) },
  { how: "choosing an entry", close: () => fireEvent.click(screen.getByTestId("menu-rename")) },
];

describe.each(forms)("$name", (form) => {
  it.each(closings.flatMap((closing) => [true, false].map((restoreFocus) => ({ ...closing, restoreFocus }))))(
    "closed by $how with restoreFocus=$restoreFocus gives the focus back only when asked",
    async ({ close, restoreFocus }) => {
      const onSelect = vi.fn();
      const control = form.mount(restoreFocus, onSelect);
      control.focus();
      form.open(control);
      expect(screen.getByRole("menu").contains(document.activeElement)).toBe(true);

      // The focus moves once the menu has gone, a turn after it closes.
      await act(async () => {
        close();
        await new Promise((settle) => setTimeout(settle, 0));
      });
      expect(screen.queryByRole("menu")).toBeNull();
      expect(document.activeElement === control).toBe(restoreFocus);
    },
  );

  it("shows its entries in order and runs the chosen one", () => {
    const onSelect = vi.fn();
    const control = form.mount(true, onSelect);
    control.focus();
    form.open(control);
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Rename", "Delete"]);
    fireEvent.click(screen.getByTestId("menu-delete"));
    expect(onSelect).toHaveBeenCalledOnce();
  });
});

describe("menu entries", () => {
  it.each([
    ["no entry has an icon", undefined, [0, 0]],
    ["one entry has an icon", <svg key="icon" />, [1, 1]],
  ])("give an icon column to every entry only when %s", (_case, icon, columns) => {
    const onSelect = () => undefined;
    render(
      <DropdownMenu
        trigger={<button>More</button>}
        entries={[
          { label: "Settings", onSelect, icon },
          { label: "Sign out", onSelect },
        ]}
      />,
    );
    fireEvent.keyDown(screen.getByRole("button", { name: "More" }), { key: "Enter" });
    expect(screen.getAllByRole("menuitem").map((item) => item.querySelectorAll(".vn-menu__icon").length)).toEqual(columns);
  });
});
