/**
 * Completes a browser sign-in from its callback link; answers true when a sign-in completed.
 * Browser sign-in arrives with the account layer, so no link completes one yet.
 */
export async function handleAuthCallback(_url: string): Promise<boolean> {
  return false;
}
