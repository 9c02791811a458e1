import { Username } from "@velorn/shared";
import { normalizeUsername, type UsernameStatus } from "./field-rules";

/** The first broken username rule's message, or null. */
function usernameError(value: string): string | null {
  const result = Username.safeParse(value);
  return result.success ? null : (result.error.issues[0]?.message ?? null);
}

/** What a username needs before the server is asked: nothing (null), or the status it has without asking. */
export function localUsernameStatus(typed: string, currentUsername?: string): UsernameStatus | null {
  const name = normalizeUsername(typed);
  if (name === "") return { kind: "empty" };
  if (currentUsername !== undefined && name === currentUsername) return { kind: "unchanged" };
  const error = usernameError(name);
  if (error !== null) return { kind: "invalid", message: error };
  return null;
}
