import { useEffect, useState } from "react";
import { getServices } from "../api/services";
import { normalizeUsername, type UsernameStatus } from "./field-rules";
import { localUsernameStatus } from "./username-rules";

export const USERNAME_CHECK_DELAY_MS = 400;

/**
 * The state of a username field: decided here when the rules settle it, otherwise asked of the server
 * 400 ms after the last change. Only the answer for the name now in the field counts.
 */
export function useUsernameStatus(typed: string, currentUsername?: string): UsernameStatus {
  const name = normalizeUsername(typed);
  const local = localUsernameStatus(typed, currentUsername);
  const needsServer = local === null;
  const [answer, setAnswer] = useState<{ name: string; status: UsernameStatus } | null>(null);

  useEffect(() => {
    if (!needsServer) return;
    let current = true;
    const timer = setTimeout(() => {
      getServices()
        .api.auth.usernameAvailable(name)
        .then(
          (reply): UsernameStatus => {
            if (reply.available) return { kind: "available" };
            if (reply.reason === "reserved") return { kind: "reserved" };
            if (reply.reason === "invalid") return { kind: "invalid", message: "Invalid username" };
            return { kind: "taken" };
          },
          (): UsernameStatus => ({ kind: "unknown" }),
        )
        .then((status) => {
          if (current) setAnswer({ name, status });
        });
    }, USERNAME_CHECK_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [name, needsServer]);

  if (local !== null) return local;
  return answer?.name === name ? answer.status : { kind: "checking" };
}
