import { CircleAlert, FileLock2, FileText } from "lucide-react";
import { Button } from "../design/Button";
import { PasswordField } from "../design/PasswordField";
import { entryMeta, entryTitle, warningsTitle, type ImportEntry } from "./import-entries";

export interface ImportEntryRowProps {
  entry: ImportEntry;
  index: number;
  passphrase: string;
  unlocking: boolean;
  onPassphraseChange: (value: string) => void;
  onUnlock: () => void;
}

const ICONS = { ready: FileText, locked: FileLock2, error: CircleAlert } as const;

/** One file or the pasted text: what it will create, why it cannot, or the passphrase it waits for. */
export function ImportEntryRow({ entry, index, passphrase, unlocking, onPassphraseChange, onUnlock }: ImportEntryRowProps) {
  const Icon = ICONS[entry.state];
  return (
    <li className={`vn-import-entry vn-import-entry--${entry.state}`} data-testid={`import-entry-${index}`} data-state={entry.state}>
      <div className="vn-import-entry__head">
        <Icon size={16} className="vn-import-entry__icon" aria-hidden="true" />
        <div className="vn-import-entry__names">
          <span className="vn-import-entry__title">{entryTitle(entry)}</span>
          <span className="vn-import-entry__meta" data-testid={`import-entry-type-${index}`}>
            {entryMeta(entry)}
          </span>
        </div>
      </div>
      {entry.state === "error" && (
        <p className="vn-import-entry__error" data-testid={`import-entry-error-${index}`}>
          {entry.error}
        </p>
      )}
      {entry.state === "ready" && entry.result.warnings.length > 0 && (
        <details className="vn-import-entry__warnings" data-testid={`import-entry-warnings-${index}`}>
          <summary>{warningsTitle(entry.result.warnings.length)}</summary>
          <ul>
            {entry.result.warnings.map((warning) => (
              <li key={warning}>{warning}</li>
            ))}
          </ul>
        </details>
      )}
      {entry.state === "locked" && (
        <form
          className="vn-import-entry__unlock"
          onSubmit={(event) => {
            event.preventDefault();
            onUnlock();
          }}
        >
          <PasswordField
            label="Export passphrase"
            autoComplete="off"
            value={passphrase}
            error={entry.error ?? undefined}
            onChange={(event) => onPassphraseChange(event.target.value)}
            data-testid={`import-passphrase-${index}`}
          />
          <Button type="submit" size="lg" loading={unlocking} data-testid={`import-unlock-${index}`}>
            Unlock
          </Button>
        </form>
      )}
    </li>
  );
}
