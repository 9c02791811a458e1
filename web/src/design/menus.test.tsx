import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState, type ReactElement } from "react";
import { describe, expect, it, vi } from "vitest";
import { ContextMenu } from "./ContextMenu";
import { Dialog } from "./Dialog";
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
  /** The menu, around or on the control that has the focus before it opens, named `control`. */
  menu(restoreFocus: boolean, onSelect: () => void): ReactElement;
  control: string;
  open(control: HTMLElement): void;
}

const forms: MenuForm[] = [
  {
    name: "DropdownMenu",
    menu: (restoreFocus, onSelect) => <DropdownMenu trigger={<button>More</button>} entries={entries(onSelect)} restoreFocus={restoreFocus} />,
    control: "More",
    open: (trigger) => fireEvent.keyDown(trigger, { key: "Enter" }),
  },
  {
    name: "ContextMenu",
    menu: (restoreFocus, onSelect) => (
      <ContextMenu entries={entries(onSelect)} restoreFocus={restoreFocus}>
        <div>
          <button>Orders</button>
        </div>
      </ContextMenu>
    ),
    control: "Orders",
    open: (control) => fireEvent.contextMenu(control, { clientX: 10, clientY: 10 }),
  },
];

/** Renders the menu and gives the control that has the focus before it opens. */
function mount(form: MenuForm, restoreFocus: boolean, onSelect: () => void): HTMLElement {
  render(form.menu(restoreFocus, onSelect));
  return screen.getByRole("button", { name: form.control });
}

const closings = [
  { how: "Escape", close: () => fireEvent.keyDown(screen.getByRole("menu"), { key: "Escape" }) },
  { how: "choosing an entry", close: () => fireEvent.click(screen.getByTestId("menu-rename")) },
];

describe.each(forms)("$name", (form) => {
  it.each(closings.flatMap((closing) => [true, false].map((restoreFocus) => ({ ...closing, restoreFocus }))))(
    "closed by $how with restoreFocus=$restoreFocus gives the focus back only when asked",
    async ({ close, restoreFocus }) => {
      const onSelect = vi.fn();
      const control = mount(form, restoreFocus, onSelect);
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
    const control = mount(form, true, onSelect);
    control.focus();
    form.open(control);
    expect(screen.getAllByRole("menuitem").map((item) => item.textContent)).toEqual(["Rename", "Delete"]);
    fireEvent.click(screen.getByTestId("menu-delete"));
    expect(onSelect).toHaveBeenCalledOnce();
  });

  it("gives the focus back to the control it opened from once a dialog that an entry opened closes", async () => {
    function WithDialog() {
      const [open, setOpen] = useState(false);
      return (
        <>
          {form.menu(true, () => setOpen(true))}
          <Dialog open={open} onOpenChange={setOpen} title="Rename">
            <input aria-label="Name" />
          </Dialog>
        </>
      );
    }
    render(<WithDialog />);
    const control = screen.getByRole("button", { name: form.control });
    control.focus();
    form.open(control);
    await act(async () => {
      fireEvent.click(screen.getByTestId("menu-rename"));
      await new Promise((settle) => setTimeout(settle, 0));
    });
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("textbox", { name: "Name" })));
    await act(async () => {
      fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
      await new Promise((settle) => setTimeout(settle, 0));
    });
    expect(screen.queryByRole("dialog")).toBeNull();
    await waitFor(() => expect(document.activeElement).toBe(control));
  });
});

describe("a dialog opened from a menu entry", () => {
  // WebKit leaves the focus where it was when a button is clicked: a row's "…" button that opens the
  // area's menu has not had the focus.
  it("gives the focus back on closing to the button pressed to open the menu, never focused before", async () => {
    function Tree() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <ContextMenu entries={entries(() => setOpen(true))}>
            <div role="tree">
              <button type="button">More actions</button>
            </div>
          </ContextMenu>
          <Dialog open={open} onOpenChange={setOpen} title="Export" footer={<button type="button">Export</button>} />
        </>
      );
    }
    render(<Tree />);
    const more = screen.getByRole("button", { name: "More actions" });
    fireEvent.pointerDown(more);
    fireEvent.contextMenu(more, { clientX: 10, clientY: 10 });
    await act(async () => {
      fireEvent.click(screen.getByTestId("menu-rename"));
      await new Promise((settle) => setTimeout(settle, 0));
    });
    await act(async () => {
      fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
      await new Promise((settle) => setTimeout(settle, 0));
    });
    await waitFor(() => expect(document.activeElement).toBe(more));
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
