import { useEffect, useState } from "react";
import { useBridge } from "../../platform/bridge-context";
import type { DeviceFile } from "../../platform/platform-bridge";
import { useFileHandOvers } from "./carried-files";
import { usePickFile } from "./use-pick-file";

const NONE: ReadonlySet<string> = new Set();

/**
 * The mark of a row whose file the host does not know for it. The file may well be on the device,
 * picked for another request: what it needs is to be picked again, here.
 */
export const NOT_PICKED_NOTE = "Pick this file again for this request";

export interface DeviceFiles {
  /**
   * The rows (by `rowId`) whose file the host reports as missing on this device: not picked here for
   * that row (a path synced from someone else's request or a copy), or gone.
   */
  missing: ReadonlySet<string>;
  /** Opens the file dialog for one row; a picked file is handed on, and the host is asked again. */
  pickFile: (rowId: string, onPicked: (path: string) => void) => Promise<void>;
}

const fileListKey = (files: readonly DeviceFile[]) => JSON.stringify(files.map((file) => [file.path, file.rowId]));

/**
 * The files of a body on this device. The host is asked when the list changes, after every pick and
 * after every hand-over: picking the very file that was marked missing makes it known here without
 * changing the list.
 * A late or failed answer leaves the marks as they were.
 */
export function useDeviceFiles(files: readonly DeviceFile[]): DeviceFiles {
  const bridge = useBridge();
  const pick = usePickFile();
  const [missing, setMissing] = useState<ReadonlySet<string>>(NONE);
  const [picks, setPicks] = useState(0);
  const key = fileListKey(files);
  const handOvers = useFileHandOvers();

  useEffect(() => {
    const asked = (JSON.parse(key) as [string, string][]).map(([path, rowId]) => ({ path, rowId }));
    if (asked.length === 0) {
      setMissing(NONE);
      return;
    }
    let current = true;
    bridge.files.exists(asked).then(
      (answers) => {
        if (current) setMissing(new Set(asked.filter((_file, index) => answers[index] === false).map((file) => file.rowId)));
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [key, picks, handOvers, bridge]);

  const pickFile = (rowId: string, onPicked: (path: string) => void) =>
    pick(rowId, (path) => {
      onPicked(path);
      setPicks((count) => count + 1);
    });
  return { missing, pickFile };
}
