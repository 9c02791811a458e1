import { FakeHost, installFakeHost } from "../../test/fake-host";

/**
 * The host's file commands on one device: a file counts as present only for a row it was picked
 * for here (or handed over to), as with the approved uploads of the desktop host.
 */
export function installDeviceFiles(options: { nextPick?: string | null; pickFails?: boolean } = {}) {
  const approved = new Set<string>();
  const approval = (path: string, rowId: string) => JSON.stringify([path, rowId]);
  const state = { nextPick: options.nextPick ?? null, pickFails: options.pickFails ?? false };
  const host = new FakeHost()
    .answer("pick_file", (args) => {
      if (state.pickFails) throw "The file dialog could not be opened";
      const path = state.nextPick;
      if (path === null) return null;
      approved.add(approval(path, args.rowId as string));
      return { path, name: path.split("/").pop(), size: 1 };
    })
    .answer("files_exist", (args) => (args.paths as string[]).map((path, index) => approved.has(approval(path, (args.rowIds as string[])[index]!))))
    .answer("carry_file_approvals", (args) => {
      const paths = args.paths as string[];
      paths.forEach((path, index) => {
        if (approved.has(approval(path, (args.fromRowIds as string[])[index]!))) approved.add(approval(path, (args.toRowIds as string[])[index]!));
      });
      return null;
    });
  installFakeHost(host);
  return {
    host,
    pickNext: (path: string | null) => {
      state.nextPick = path;
    },
    /** As if the user had picked `path` for the row `rowId` on this device. */
    approve: (path: string, rowId: string) => approved.add(approval(path, rowId)),
    existsCalls: () => host.calls.filter((call) => call.command === "files_exist").map((call) => call.args.paths as string[]),
  };
}
