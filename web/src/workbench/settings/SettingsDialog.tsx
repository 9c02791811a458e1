import { useState, type ReactNode } from "react";
import { AccountPane, SecurityPane } from "../../account/settings/AccountPanes";
import { Dialog } from "../../design/Dialog";
import { joinClasses } from "../../design/join-classes";
import { EncryptionSettingsSection } from "../../encryption/EncryptionSettingsSection";
import { AboutSection } from "../../updates/AboutSection";
import { AppearancePane } from "./AppearancePane";
import { RequestDefaultsSection } from "../../settings/RequestDefaultsSection";
import "./SettingsDialog.css";

// Panes in their navigation order; the first is the one chosen at first.
const PANES: ReadonlyArray<{ name: string; render: (close: () => void) => ReactNode }> = [
  { name: "Account", render: (close) => <AccountPane onDeleted={close} /> },
  { name: "Appearance", render: () => <AppearancePane /> },
  { name: "Requests", render: () => <RequestDefaultsSection /> },
  { name: "Security", render: () => <SecurityPane /> },
  { name: "Encryption", render: () => <EncryptionSettingsSection /> },
  { name: "About", render: () => <AboutSection /> },
];

export interface SettingsDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export function SettingsDialog({ open, onOpenChange }: SettingsDialogProps) {
  // Kept for as long as the dialog stays mounted, so reopening it returns to the same pane.
  const [chosen, setChosen] = useState(PANES[0]!.name);
  const pane = PANES.find((candidate) => candidate.name === chosen) ?? PANES[0]!;
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Settings" size="lg" testId="settings-dialog">
      <div className="vn-settings">
        <nav className="vn-settings__nav" aria-label="Settings sections">
          {PANES.map(({ name }) => (
            <button
              key={name}
              type="button"
              className={joinClasses("vn-settings__nav-item", name === pane.name && "vn-settings__nav-item--current")}
              aria-current={name === pane.name ? "page" : undefined}
              data-testid={`settings-nav-${name.toLowerCase()}`}
              onClick={() => setChosen(name)}
            >
              {name}
            </button>
          ))}
        </nav>
        <div className="vn-settings__pane">{pane.render(() => onOpenChange(false))}</div>
      </div>
    </Dialog>
  );
}
