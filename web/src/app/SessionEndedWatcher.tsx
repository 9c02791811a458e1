import { useEffect } from "react";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { authStore } from "../account/auth-store";

/**
 * A session the server ended leads to sign-in, which says why until the next sign-in; the user did
 * not ask to leave, so a passing notice would not do.
 */
export function SessionEndedWatcher() {
  const sessionEnded = useStore(authStore, (state) => state.sessionEnded);
  const navigate = useNavigate();

  useEffect(() => {
    if (sessionEnded) navigate("/sign-in", { replace: true });
  }, [sessionEnded, navigate]);

  return null;
}
