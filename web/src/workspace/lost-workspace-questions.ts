import { createStore } from "zustand/vanilla";
import { registerSignOutReset } from "../platform/sign-out-resets";

/** A workspace the user lost, whose device-only data waits for the user's answer before it goes. */
export interface LostWorkspaceQuestion {
  userId: string;
  workspaceId: string;
  name: string;
}

/** The questions waiting for an answer, oldest first. */
export const lostWorkspaceStore = createStore<{ questions: LostWorkspaceQuestion[] }>(() => ({ questions: [] }));

// Unanswered questions belong to the user who lost the workspace; their data simply stays.
registerSignOutReset("lost workspace questions", () => lostWorkspaceStore.setState({ questions: [] }));
