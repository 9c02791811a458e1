import { listenToHost } from "./ipc";

// A channel is a page-chosen event name handed to a command as an argument; the host emits the
// command's intermediate messages to it while the command runs.
let nextChannel = 1;

export interface HostChannel {
  /** The event name to pass to the command. */
  name: string;
  close(): void;
}

export async function openHostChannel(onMessage: (message: unknown) => void): Promise<HostChannel> {
  const name = `velorn://channel/${nextChannel++}`;
  const close = await listenToHost(name, onMessage);
  return { name, close };
}
