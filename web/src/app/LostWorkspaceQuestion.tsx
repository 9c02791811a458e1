import { Suspense } from "react";
import { useStore } from "zustand";
import { lostWorkspaceStore } from "../workspace/lost-workspace-questions";
import { lazyScreen } from "./lazy-screen";

// Only the workbench ever asks, so the dialog and what answering needs load with the first question.
const LostWorkspaceDialog = lazyScreen(() => import("./LostWorkspaceDialog"), "LostWorkspaceDialog");

/**
 * Asks, once per workspace the user lost, whether its unsent changes and device-only data go too.
 * Until the user answers they stay; keeping them brings them back if the workspace is listed again.
 */
export function LostWorkspaceQuestion() {
  const waiting = useStore(lostWorkspaceStore, (state) => state.questions.length > 0);
  if (!waiting) return null;
  return (
    <Suspense fallback={null}>
      <LostWorkspaceDialog />
    </Suspense>
  );
}
