import { useEffect } from "react";
import type { WorkspaceSyncEngine } from "../sync/sync-engine";
import { WORKSPACE_PULL_INTERVAL_MS } from "./workbench-constants";

/** Pulls when the window gains focus and every interval while it has focus; a background window never polls. */
export function useWorkspaceFreshness(engine: WorkspaceSyncEngine, target: Window = window): void {
  useEffect(() => {
    const pull = () => void engine.pull().catch(() => undefined);
    target.addEventListener("focus", pull);
    const timer = target.setInterval(() => {
      if (target.document.hasFocus()) pull();
    }, WORKSPACE_PULL_INTERVAL_MS);
    return () => {
      target.removeEventListener("focus", pull);
      target.clearInterval(timer);
    };
  }, [engine, target]);
}
