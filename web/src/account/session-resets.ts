/**
 * What each part of the page that holds a user's data (sync engines, the local-store handle, tabs and
 * drafts, OAuth tokens of requests) gives up when a session ends. Each part registers its reset once;
 * sign-out and a session the server ended both run every one, so the next user on this page starts
 * from nothing of the last one.
 */
type SessionReset = () => void | Promise<void>;

const resets: SessionReset[] = [];

/** Adds a reset; the function returned removes it again. */
export function registerSessionReset(reset: SessionReset): () => void {
  resets.push(reset);
  return () => {
    const index = resets.indexOf(reset);
    if (index >= 0) resets.splice(index, 1);
  };
}

/** Runs every reset, each once; a failing one does not keep the others from running. */
export async function runSessionResets(): Promise<void> {
  await Promise.allSettled([...resets].map(async (reset) => reset()));
}
