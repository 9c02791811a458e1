import { useEffect } from "react";
import { useStore } from "zustand";
import { authStore } from "../account/auth-store";
import { reconnectSession } from "../account/session-operations";
import type { SyncStatus } from "../sync/sync-types";

/** While offline, tries the server again when the network or the window comes back, and when sync goes quiet. */
export function useReconnection(status: SyncStatus): void {
  const offline = useStore(authStore, (state) => state.offline);
  useEffect(() => {
    if (!offline) return;
    const reconnect = () => void reconnectSession().catch(() => undefined);
    window.addEventListener("online", reconnect);
    window.addEventListener("focus", reconnect);
    return () => {
      window.removeEventListener("online", reconnect);
      window.removeEventListener("focus", reconnect);
    };
  }, [offline]);
  useEffect(() => {
    if (offline && status === "idle") void reconnectSession().catch(() => undefined);
  }, [offline, status]);
}
