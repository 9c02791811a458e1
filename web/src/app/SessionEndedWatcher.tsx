import { useEffect } from "react";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { authMessages } from "../account/auth-messages";
import { authStore } from "../account/auth-store";
import { useToast } from "../design/Toast";

export const SESSION_ENDED_MESSAGE = authMessages.sessionEnded;

export function SessionEndedWatcher() {
  const sessionEnded = useStore(authStore, (state) => state.sessionEnded);
  const toast = useToast();
  const navigate = useNavigate();

  useEffect(() => {
    // Read the store itself: a repeated effect run must not tell the user twice.
    if (!sessionEnded || !authStore.getState().sessionEnded) return;
    authStore.setState({ sessionEnded: false });
    toast(SESSION_ENDED_MESSAGE, "warning");
    navigate("/sign-in", { replace: true });
  }, [sessionEnded, toast, navigate]);

  return null;
}
