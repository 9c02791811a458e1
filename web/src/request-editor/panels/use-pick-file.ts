import { useToast } from "../../design/Toast";
import { useBridge } from "../../platform/bridge-context";

/**
 * Opens the host's file dialog for one row (`fileRowKey`) and hands the picked path on; a cancelled
 * dialog changes nothing.
 */
export function usePickFile(): (rowId: string, onPicked: (path: string) => void) => Promise<void> {
  const bridge = useBridge();
  const toast = useToast();
  return async (rowId, onPicked) => {
    if (!bridge.capabilities.canReadFilePaths) {
      toast("The web app can’t attach files from your computer. Use the desktop app.", "info");
      return;
    }
    try {
      const picked = await bridge.files.pickFile(rowId);
      if (picked) onPicked(picked.path);
    } catch {
      toast("Couldn't open the file picker", "danger");
    }
  };
}
