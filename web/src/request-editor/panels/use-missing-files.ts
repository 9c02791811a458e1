import { useEffect, useState } from "react";
import { useBridge } from "../../platform/bridge-context";

const NONE: ReadonlySet<string> = new Set();

/**
 * The paths the host reports as missing on this device (a file picked on another device, or gone).
 * Asked again whenever the list changes; a late or failed answer leaves the marks as they were.
 */
export function useMissingFiles(paths: readonly string[]): ReadonlySet<string> {
  const { files } = useBridge();
  const [missing, setMissing] = useState<ReadonlySet<string>>(NONE);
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
  }, [key, files]);

  return missing;
}
