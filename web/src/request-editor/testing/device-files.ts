import { FakeHost, installFakeHost } from "../../test/fake-host";

/**
 * The host's file commands on one device: a path counts as present only once it was picked here,
 * as with the approved uploads of the desktop host.
 */
export function installDeviceFiles(options: { nextPick?: string | null; pickFails?: boolean } = {}) {
  const picked = new Set<string>();
  const state = { nextPick: options.nextPick ?? null, pickFails: options.pickFails ?? false };
  const host = new FakeHost()
    .answer("pick_file", () => {
      if (state.pickFails) throw "The file dialog could not be opened";
      const path = state.nextPick;
      if (path === null) return null;
      picked.add(path);
      return { path, name: path.split("/").pop(), size: 1 };
    })
    .answer("files_exist", (args) => (args.paths as string[]).map((path) => picked.has(path)));
  installFakeHost(host);
  return {
    host,
    pickNext: (path: string | null) => {
      state.nextPick = path;
    },
    existsCalls: () => host.calls.filter((call) => call.command === "files_exist").map((call) => call.args.paths as string[]),
  };
}
