import { useNavigate } from "react-router-dom";
import { signOut } from "../account/session-operations";

/** The screens' "Sign out": sign out, then sign-in. */
export function useSignOutAndLeave(): () => Promise<void> {
  const navigate = useNavigate();
  return async () => {
    await signOut();
    navigate("/sign-in", { replace: true });
  };
}
