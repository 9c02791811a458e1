import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { Button } from "./Button";
import { ConfirmDialog } from "./ConfirmDialog";
import { Dialog } from "./Dialog";

function renderDialog(busy: boolean) {
  const onOpenChange = vi.fn();
  render(
    <Dialog open busy={busy} onOpenChange={onOpenChange} title="Rename" testId="rename">
      <p>Body</p>
    </Dialog>,
  );
  return onOpenChange;
}

// The dialog starts watching for outside clicks one turn after it opens, as it would on screen.
const nextTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

const closeAttempts: Array<[string, () => void]> = [
  ["Escape", () => fireEvent.keyDown(screen.getByTestId("rename"), { key: "Escape" })],
  ["the close button", () => fireEvent.click(screen.getByTestId("dialog-close"))],
  ["a click outside", () => fireEvent.pointerDown(document.querySelector(".vn-dialog__overlay")!)],
];

describe("Dialog", () => {
  it.each(closeAttempts)("closes on %s when idle", async (_name, attempt) => {
    const onOpenChange = renderDialog(false);
    await nextTurn();
    attempt();
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it.each(closeAttempts)("ignores %s while busy", async (_name, attempt) => {
    const onOpenChange = renderDialog(true);
    await nextTurn();
    attempt();
    expect(onOpenChange).not.toHaveBeenCalled();
    expect(screen.getByTestId("rename")).toBeTruthy();
  });

  // Not on the close button: the hand starts where the work is.
  it.each([
    [
      "its first field",
      <Dialog open onOpenChange={() => {}} title="Invite people" footer={<Button variant="primary">Invite</Button>}>
        <p>People you invite can open the workspace.</p>
        <input aria-label="E-mail" />
        <input aria-label="Role" />
      </Dialog>,
      "E-mail",
    ],
    [
      "the primary action when it has no field",
      <Dialog open onOpenChange={() => {}} title="Saved" footer={<><Button>Later</Button><Button variant="primary">Open</Button></>}>
        <p>The workspace was saved.</p>
      </Dialog>,
      "Open",
    ],
    ["Cancel when the only action would destroy", <ConfirmDialog open onOpenChange={() => {}} title="Delete?" message="It goes for good." confirmLabel="Delete" onConfirm={() => {}} />, "Cancel"],
  ])("opens with the focus on %s", (_case, dialog, focused) => {
    render(dialog);
    expect(document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent).toBe(focused);
  });

  it("names itself by its title and has no tooltip on its close button", () => {
    renderDialog(false);
    expect(screen.getByRole("dialog", { name: "Rename" })).toBe(screen.getByTestId("rename"));
    expect(screen.getByTestId("dialog-close").getAttribute("aria-label")).toBe("Close");
  });
});

describe("ConfirmDialog", () => {
  it("confirms, or cancels by closing", () => {
    const onOpenChange = vi.fn();
    const onConfirm = vi.fn();
    render(<ConfirmDialog open onOpenChange={onOpenChange} title="Delete?" message="It goes for good." confirmLabel="Delete" onConfirm={onConfirm} />);
    expect(screen.getByRole("dialog", { name: "Delete?" }).getAttribute("aria-describedby")).toBeTruthy();
    expect(screen.getByText("It goes for good.")).toBeTruthy();
    fireEvent.click(screen.getByTestId("confirm-dialog-confirm"));
    expect(onConfirm).toHaveBeenCalledOnce();
    fireEvent.click(screen.getByTestId("confirm-dialog-cancel"));
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it("locks both buttons while busy", () => {
    render(<ConfirmDialog open busy onOpenChange={() => {}} title="Delete?" message="m" confirmLabel="Delete" onConfirm={() => {}} testId="del" />);
    const cancel = screen.getByTestId("del-cancel") as HTMLButtonElement;
    const confirm = screen.getByTestId("del-confirm") as HTMLButtonElement;
    expect(cancel.disabled).toBe(true);
    expect(confirm.disabled).toBe(true);
    expect(confirm.getAttribute("aria-busy")).toBe("true");
  });
});
