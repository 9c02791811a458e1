import { authStore } from "./auth-store";

/**
 * Restores the session at start-up. No stored session can be resumed until the account layer
 * exists, so the page starts signed out.
 */
export async function bootSession(): Promise<void> {
  authStore.setState({ status: "signedOut", encryption: null });
}
