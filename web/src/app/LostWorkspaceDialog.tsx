import { useStore } from "zustand";
import { ConfirmDialog } from "../design/ConfirmDialog";
import { answerLostWorkspace, REMOVE_LOST_WORKSPACE_DATA_QUESTION } from "../workspace/lost-access";
import { lostWorkspaceStore } from "../workspace/lost-workspace-questions";

/** The oldest waiting question about a lost workspace's data. */
export function LostWorkspaceDialog() {
  const question = useStore(lostWorkspaceStore, (state) => state.questions[0] ?? null);
  if (!question) return null;
  return (
    <ConfirmDialog
      key={`${question.userId}:${question.workspaceId}`}
      open
      onOpenChange={(open) => !open && void answerLostWorkspace(question, false)}
      title={REMOVE_LOST_WORKSPACE_DATA_QUESTION}
      message={`You no longer have access to ${question.name}. Its unsaved and unsent changes, history, globals and request tokens are still on this device; kept, they come back if the workspace is shared with you again.`}
      confirmLabel="Remove"
      cancelLabel="Keep"
      onConfirm={() => void answerLostWorkspace(question, true)}
      testId="lost-workspace"
    />
  );
}
