import { useEffect, useState } from "react";
import { useStore } from "zustand";
import { LEGAL_LINKS } from "../account/legal-links";
import { Button } from "../design/Button";
import { useBridge } from "../platform/bridge-context";
import { aboutStatusLine } from "./update-texts";
import { installUpdate, runUpdateCheck, updaterStore } from "./updater-store";
import "./AboutSection.css";

const LEGAL_PAGES = [
  { label: "Privacy Policy", url: LEGAL_LINKS.privacy, testId: "settings-privacy" },
  { label: "Terms of Service", url: LEGAL_LINKS.terms, testId: "settings-terms" },
  { label: "User Agreement", url: LEGAL_LINKS.userAgreement, testId: "settings-user-agreement" },
] as const;

/** The running version, asked once; "…" until it is known, and for good when the host can't say. */
function useRunningVersion(): string {
  const bridge = useBridge();
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    bridge.app.info().then(
      (info) => live && setVersion(info.version),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge]);
  return version ?? "…";
}

export function AboutSection() {
  const bridge = useBridge();
  const version = useRunningVersion();
  const { status, update, error } = useStore(updaterStore);
  const updater = bridge.updater;
  return (
    <section className="vn-settings-pane" data-testid="settings-about">
      <h2 className="vn-settings-pane__heading">About</h2>
      <p className="vn-about__version">
        Velorn <span data-testid="settings-about-version">{version}</span>
      </p>
      {updater ? (
        <div className="vn-about__updates">
          <div className="vn-about__update-actions">
            <Button
              loading={status === "checking"}
              disabled={status === "installing"}
              onClick={() => void runUpdateCheck(updater, true)}
              data-testid="settings-check-updates"
            >
              Check for updates
            </Button>
            {status === "available" && update && (
              <Button variant="primary" onClick={() => void installUpdate()} data-testid="settings-install-update">
                Restart to update to {update.version}
              </Button>
            )}
          </div>
          <p className="vn-about__status" data-testid="settings-update-status">
            {aboutStatusLine({ status, update, error })}
          </p>
        </div>
      ) : (
        <p className="vn-about__status">This build doesn’t update itself.</p>
      )}
      <p className="vn-about__legal">
        {LEGAL_PAGES.map((page, index) => (
          <span key={page.testId}>
            {index > 0 && " · "}
            <button
              type="button"
              className="vn-about__link"
              data-testid={page.testId}
              onClick={() => void bridge.browser.open(page.url).catch(() => undefined)}
            >
              {page.label}
            </button>
          </span>
        ))}
      </p>
    </section>
  );
}
