import { Copy, Download } from "lucide-react";
import { useState } from "react";
import { Button } from "../../design/Button";
import { useToast } from "../../design/Toast";
import { useBridge } from "../../platform/bridge-context";
import { RECOVERY_CODES_FILE_NAME, recoveryCodesFileText } from "./account-settings";

/**
 * The one showing of a set of recovery codes. They live only in this panel's props: nothing of them
 * is stored on the device or logged, so leaving the panel is the last the device sees of them.
 */
export function RecoveryCodesPanel({ codes, onDone }: { codes: readonly string[]; onDone: () => void }) {
  const bridge = useBridge();
  const toast = useToast();
  const [saved, setSaved] = useState(false);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(codes.join("\n"));
      toast("Recovery codes copied", "success");
    } catch {
      toast("Couldn’t copy. Select them and copy instead.", "danger");
    }
  };

  const save = async () => {
    try {
      if (await bridge.files.saveText(RECOVERY_CODES_FILE_NAME, recoveryCodesFileText(codes))) toast("Recovery codes saved", "success");
    } catch {
      toast("Couldn't save the file", "danger");
    }
  };

  return (
    <div className="vn-tfa-codes" data-testid="tfa-codes">
      <p className="vn-account-section__text">
        Keep these recovery codes somewhere safe. Each one signs you in once if you lose your authenticator app. They won't be shown again.
      </p>
      <ul className="vn-tfa-codes__list">
        {codes.map((code) => (
          <li key={code} className="vn-tfa-codes__code">
            {code}
          </li>
        ))}
      </ul>
      <div className="vn-account-section__actions vn-account-section__actions--start">
        <Button leftIcon={<Copy size={14} aria-hidden="true" />} onClick={() => void copy()} data-testid="tfa-copy">
          Copy
        </Button>
        <Button leftIcon={<Download size={14} aria-hidden="true" />} onClick={() => void save()} data-testid="tfa-save">
          Save to file
        </Button>
      </div>
      <label className="vn-check">
        <input type="checkbox" checked={saved} onChange={(event) => setSaved(event.target.checked)} data-testid="tfa-saved" />
        <span>I saved my recovery codes</span>
      </label>
      <div className="vn-account-section__actions">
        <Button variant="primary" disabled={!saved} onClick={onDone} data-testid="tfa-done">
          Done
        </Button>
      </div>
    </div>
  );
}
