import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { TooltipProvider } from "../design/Tooltip";
import { REMOVE_LOST_WORKSPACE_DATA_QUESTION } from "../workspace/lost-access";
import { lostWorkspaceStore } from "../workspace/lost-workspace-questions";
import { LostWorkspaceQuestion } from "./LostWorkspaceQuestion";

describe("the question about a lost workspace's data", () => {
  it("asks once per waiting workspace, naming it, and keeps the data when the user keeps it", async () => {
    lostWorkspaceStore.setState({
      questions: [
        { userId: "u", workspaceId: "w1", name: "Team API" },
        { userId: "u", workspaceId: "w2", name: "Shop" },
      ],
    });
    render(
      <TooltipProvider>
        <LostWorkspaceQuestion />
      </TooltipProvider>,
    );
    expect((await screen.findByRole("dialog")).textContent).toContain(REMOVE_LOST_WORKSPACE_DATA_QUESTION);
    expect(screen.getByRole("dialog").textContent).toContain("You no longer have access to Team API.");
    fireEvent.click(screen.getByTestId("lost-workspace-cancel"));
    expect(lostWorkspaceStore.getState().questions.map((question) => question.workspaceId)).toEqual(["w2"]);
    expect(screen.getByRole("dialog").textContent).toContain("You no longer have access to Shop.");
  });
});
