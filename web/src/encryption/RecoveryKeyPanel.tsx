import { Copy, Download } from "lucide-react";
import { recoveryFile } from "@velorn/shared";
import { useState } from "react";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { useToast } from "../design/Toast";
import { useBridge } from "../platform/bridge-context";
import { encryptionTexts } from "./encryption-texts";

const text = encryptionTexts.recovery;

/** The new Recovery Key's words, the ways to keep them, and the promise that they were kept. */
export function RecoveryKeyPanel({ words, onContinue }: { words: readonly string[]; onContinue: () => void }) {
  const bridge = useBridge();
  const toast = useToast();
  const [acknowledged, setAcknowledged] = useState(false);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(words.join(" "));
      toast(text.copied, "success");
    } catch {
      toast(text.copyFailed, "danger");
    }
  };

  const save = async () => {
    try {
      if (await bridge.files.saveText(text.fileName, recoveryFile(words))) toast(text.saved, "success");
    } catch {
      toast(text.saveFailed, "danger");
    }
  };

  return (
    <div className="vn-recovery">
      <Banner tone="danger">{text.warning}</Banner>
      <ol className="vn-recovery__words" data-testid="enc-recovery-words">
        {words.map((word, index) => (
          <li key={index} className="vn-recovery__word" data-testid={`enc-recovery-word-${index + 1}`}>
            <span className="vn-recovery__number">{index + 1}</span>
            <span className="vn-recovery__text">{word}</span>
          </li>
        ))}
      </ol>
      <div className="vn-recovery__actions">
        <Button leftIcon={<Copy size={14} aria-hidden="true" />} data-testid="enc-recovery-copy" onClick={() => void copy()}>
          {text.copy}
        </Button>
        <Button leftIcon={<Download size={14} aria-hidden="true" />} data-testid="enc-recovery-save" onClick={() => void save()}>
          {text.save}
        </Button>
      </div>
      <label className="vn-check">
        <input type="checkbox" checked={acknowledged} onChange={(event) => setAcknowledged(event.target.checked)} data-testid="enc-recovery-ack" />
        <span>{text.ack}</span>
      </label>
      <Button variant="primary" size="lg" block disabled={!acknowledged} data-testid="enc-recovery-continue" onClick={onContinue}>
        {text.continue}
      </Button>
    </div>
  );
}
