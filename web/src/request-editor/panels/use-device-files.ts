import { useEffect, useState } from "react";
import { useBridge } from "../../platform/bridge-context";
import { usePickFile } from "./use-pick-file";

const NONE: ReadonlySet<string> = new Set();

export interface DeviceFiles {
  /** The paths the host reports as missing on this device (a file picked on another device, or gone). */
  missing: ReadonlySet<string>;
  /** Opens the file dialog; a picked file is handed on, and the host is asked again about every path. */
  pickFile: (onPicked: (path: string) => void) => Promise<void>;
}

/**
 * The files of a body on this device. The host is asked when the list changes and after every pick:
 * picking the very file that was marked missing makes it known here without changing the list.
 * A late or failed answer leaves the marks as they were.
 */
export function useDeviceFiles(paths: readonly string[]): DeviceFiles {
  const { files } = useBridge();
  const pick = usePickFile();
  const [missing, setMissing] = useState<ReadonlySet<string>>(NONE);
  const [picks, setPicks] = useState(0);
  const key = paths.join("\n");

  useEffect(() => {
    if (key === "") {
      setMissing(NONE);
      return;
    }
    const asked = key.split("\n");
    let current = true;
    files.exists(asked).then(
      (answers) => {
        if (current) setMissing(new Set(asked.filter((_path, index) => answers[index] === false)));
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [key, picks, files]);

  const pickFile = (onPicked: (path: string) => void) =>
    pick((path) => {
      onPicked(path);
      setPicks((count) => count + 1);
    });
  return { missing, pickFile };
}
