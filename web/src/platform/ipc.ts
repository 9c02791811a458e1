// The page's one door to the native host. The host injects `window.__VELORN_IPC__` before any page
// script runs; nothing else in the front end touches it.

export interface VelornIpc {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<() => void>;
}

declare global {
  interface Window {
    __VELORN_IPC__?: VelornIpc;
  }
}

function hostIpc(): VelornIpc {
  const ipc = window.__VELORN_IPC__;
  if (!ipc) throw new Error("The native host bridge is not available in this page");
  return ipc;
}

/** Calls a host command; a failing command rejects with the host's own error text, untouched. */
export async function invokeHost<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  return (await hostIpc().invoke(command, args ?? {})) as T;
}

/** Subscribes to a host event; resolves with the unsubscribe function once the host has it. */
export async function listenToHost(
  event: string,
  handler: (payload: unknown) => void,
): Promise<() => void> {
  return hostIpc().listen(event, handler);
}
