import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { ApiError } from "../../api/api-error";
import { TooltipProvider } from "../../design/Tooltip";
import { WorkspaceNameDialog } from "./WorkspaceNameDialog";

function Harness({ action }: { action: (name: string) => Promise<unknown> }) {
  const [open, setOpen] = useState(true);
  return (
    <TooltipProvider>
      <button type="button" onClick={() => setOpen(true)}>
        reopen
      </button>
      <span data-testid="state">{open ? "open" : "closed"}</span>
      <WorkspaceNameDialog open={open} onOpenChange={setOpen} title="Rename workspace" submitLabel="Rename" initialValue="Shop" onSubmit={action} testId="rename-workspace" />
    </TooltipProvider>
  );
}

const input = () => screen.getByTestId("workspace-name-input") as HTMLInputElement;
const submit = () => screen.getByTestId("workspace-name-submit") as HTMLButtonElement;

describe("the workspace name dialog", () => {
  it("shows a failure, starts afresh when opened again, and closes once the action succeeds", async () => {
    const calls: string[] = [];
    let fail = true;
    render(
      <Harness
        action={async (name) => {
          calls.push(name);
          if (fail) throw new ApiError(403, "FORBIDDEN", "You can't rename this workspace.");
        }}
      />,
    );
    expect(input().value).toBe("Shop");
    expect(screen.getByTestId("rename-workspace").contains(input())).toBe(true);
    fireEvent.change(input(), { target: { value: "   " } });
    expect(submit().disabled).toBe(true);

    fireEvent.change(input(), { target: { value: " Shop API " } });
    await act(async () => fireEvent.click(submit()));
    await waitFor(() => expect(screen.getByTestId("workspace-name-error").textContent).toContain("You can't rename this workspace."));
    expect(screen.getByTestId("state").textContent).toBe("open");

    fireEvent.click(screen.getByTestId("dialog-close"));
    fireEvent.click(screen.getByText("reopen"));
    expect(input().value).toBe("Shop");
    expect(screen.queryByTestId("workspace-name-error")).toBeNull();

    fail = false;
    fireEvent.change(input(), { target: { value: "Shop API" } });
    await act(async () => fireEvent.click(submit()));
    await waitFor(() => expect(screen.getByTestId("state").textContent).toBe("closed"));
    expect(calls).toEqual([" Shop API ", "Shop API"]);
  });
});
