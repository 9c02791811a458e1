import * as RadioGroup from "@radix-ui/react-radio-group";
import { buildExportFile, type ExportFormatChoice, thrownMessage } from "@velorn/shared";
import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { getServices } from "../api/services";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { Dialog } from "../design/Dialog";
import { useToast } from "../design/Toast";
import { PasswordField } from "../design/PasswordField";
import { useBridge } from "../platform/bridge-context";
import { dialogActions, dialogsStore, type ExportTarget } from "../settings/dialogs-store";
import { useSyncSnapshot } from "../sync/sync-registry";
import { useWorkbench } from "../workbench/workbench-context";
import { workspaceDisplayName } from "../workspace/workspace-name";
import {
  buildTarget,
  EXPORT_TITLES,
  exportedToast,
  exportPassphraseProblem,
  FORMAT_NOTES,
  initialExportFormat,
  PASSPHRASE_HINT,
  UNENCRYPTED_NOTE,
} from "./export-choices";
import "./import-export.css";

const FORMATS: ReadonlyArray<{ value: ExportFormatChoice; label: string }> = [
  { value: "postman", label: "Postman v2.1" },
  { value: "native", label: "Velorn" },
];

export function ExportDialog() {
  const target = useStore(dialogsStore, (state) => state.exportTarget);
  return target ? <OpenExportDialog target={target} /> : null;
}

function OpenExportDialog({ target }: { target: ExportTarget }) {
  const { workspace, store, appVersion } = useWorkbench();
  const bridge = useBridge();
  const toast = useToast();
  const snapshot = useSyncSnapshot(store);
  const [format, setFormat] = useState<ExportFormatChoice>(() => initialExportFormat(target));
  const [encrypt, setEncrypt] = useState(false);
  const [passphrase, setPassphrase] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // A new target starts the dialog over.
  useEffect(() => {
    setFormat(initialExportFormat(target));
    setEncrypt(false);
    setPassphrase("");
    setConfirmation("");
    setError(null);
  }, [target]);

  const workspaceName = workspaceDisplayName(workspace);
  const item = target.itemId === undefined ? undefined : snapshot.items.get(target.itemId);
  const itemName = item?.payload && "name" in item.payload && item.payload.name ? item.payload.name : "Export";
  const exportName = target.kind === "workspace" ? workspaceName : itemName;
  const sealing = format === "native" && encrypt;

  const submit = async () => {
    if (busy) return;
    if (sealing) {
      const problem = exportPassphraseProblem(passphrase, confirmation);
      if (problem !== null) return setError(problem);
    }
    const built = buildTarget(target);
    if (built === null) return setError("Nothing to export.");
    setError(null);
    setBusy(true);
    try {
      const file = await buildExportFile({
        target: built,
        format,
        items: [...store.getSnapshot().items.values()],
        workspaceName,
        appVersion,
        passphrase: sealing ? passphrase : undefined,
        keyOps: getServices().keyOps,
      });
      if (!(await bridge.files.saveText(file.fileName, file.contents))) return;
      const outcome = exportedToast(file.skipped);
      toast(outcome.text, outcome.tone);
      dialogActions.close();
    } catch (failure) {
      setError(thrownMessage(failure));
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog
      open
      onOpenChange={(next) => !next && dialogActions.close()}
      title={EXPORT_TITLES[target.kind]}
      description={exportName}
      size="md"
      busy={busy}
      testId="export-dialog"
      footer={
        <>
          <Button variant="ghost" disabled={busy} onClick={() => dialogActions.close()}>
            Cancel
          </Button>
          <Button variant="primary" loading={busy} onClick={() => void submit()} data-testid="export-submit">
            Export…
          </Button>
        </>
      }
    >
      <div className="vn-export">
        {target.kind !== "workspace" && (
          <div className="vn-export__formats">
            <span className="vn-export__label" id="export-format-label">
              Format
            </span>
            <RadioGroup.Root
              className="vn-export__choices"
              aria-labelledby="export-format-label"
              value={format}
              disabled={busy}
              onValueChange={(value) => setFormat(value as ExportFormatChoice)}
            >
              {FORMATS.map((choice) => (
                <label key={choice.value} className="vn-export__choice">
                  <RadioGroup.Item value={choice.value} className="vn-export__radio" data-testid={`export-format-${choice.value}`}>
                    <RadioGroup.Indicator className="vn-export__radio-dot" />
                  </RadioGroup.Item>
                  {choice.label}
                </label>
              ))}
            </RadioGroup.Root>
          </div>
        )}
        <p className="vn-export__note" data-testid="export-format-note">
          {FORMAT_NOTES[format]}
        </p>
        {format === "native" && (
          <label className="vn-export__check">
            <input type="checkbox" checked={encrypt} disabled={busy} onChange={(event) => setEncrypt(event.target.checked)} data-testid="export-encrypt" />
            <span>Encrypt with a passphrase</span>
          </label>
        )}
        {sealing ? (
          <>
            <PasswordField
              label="Passphrase"
              autoComplete="new-password"
              hint={PASSPHRASE_HINT}
              value={passphrase}
              disabled={busy}
              onChange={(event) => setPassphrase(event.target.value)}
              data-testid="export-passphrase"
            />
            <PasswordField
              label="Confirm passphrase"
              autoComplete="new-password"
              value={confirmation}
              disabled={busy}
              onChange={(event) => setConfirmation(event.target.value)}
              data-testid="export-passphrase-confirm"
            />
          </>
        ) : (
          <p className="vn-export__note vn-export__note--plain" data-testid="export-unencrypted-note">
            {UNENCRYPTED_NOTE}
          </p>
        )}
        {error !== null && (
          <Banner tone="danger" testId="export-error">
            {error}
          </Banner>
        )}
      </div>
    </Dialog>
  );
}
