import { useEffect, useRef } from "react";
import { useNavigate } from "react-router-dom";
import { useStore } from "zustand";
import { authStore } from "../account/auth-store";

/**
 * A session the server ended leads to sign-in, which says why until the next sign-in; the user did
 * not ask to leave, so a passing notice would not do. It leads there once, when the session ends:
 * from sign-in the user may still go to sign-up or a password reset while the notice stands.
 */
export function SessionEndedWatcher() {
  const sessionEnded = useStore(authStore, (state) => state.sessionEnded);
  const navigate = useNavigate();
  const led = useRef(false);

  useEffect(() => {
    if (sessionEnded && !led.current) navigate("/sign-in", { replace: true });
    led.current = sessionEnded;
  }, [sessionEnded, navigate]);

  return null;
}
