import { PanelBottom, PanelRight } from "lucide-react";
import { useState } from "react";
import { useStore } from "zustand";
import { ConfirmDialog } from "../design/ConfirmDialog";
import { discardRefusedChanges } from "../editor/editor-document";
import { IconButton } from "../design/IconButton";
import { Spinner } from "../design/Spinner";
import { consoleStore, toggleConsole } from "../console/console-store";
import { settingsActions, useSettings } from "../settings/settings-store";
import { shortcutLabel } from "../settings/shortcuts";
import { useSyncSnapshot } from "../sync/sync-registry";
import { useWorkbench } from "./workbench-context";

const unsaved = (count: number) => (count === 1 ? "1 change couldn't be saved." : `${count} changes couldn't be saved.`);

/** A batch the server refused for good: sending it again fails again, so the user may also drop it. */
function RefusedBatchState({ message, operations }: { message: string; operations: number }) {
  const { store } = useWorkbench();
  const [confirming, setConfirming] = useState(false);
  const text = `${message} ${unsaved(operations)}`;
  return (
    <>
      <span className="vn-statusbar__dot vn-statusbar__dot--error" />
      <span className="vn-statusbar__refused" title={text} data-testid="sync-refused">
        {text}
      </span>
      <button type="button" className="vn-statusbar__link" onClick={() => void store.retry().catch(() => undefined)} data-testid="sync-refused-retry">
        Retry
      </button>
      <button type="button" className="vn-statusbar__link" onClick={() => setConfirming(true)} data-testid="sync-refused-discard">
        Discard changes
      </button>
      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Discard changes?"
        message="These changes will be undone on this device."
        confirmLabel="Discard changes"
        testId="sync-refused-discard-confirm"
        onConfirm={() => {
          setConfirming(false);
          void discardRefusedChanges(store).catch(() => undefined);
        }}
      />
    </>
  );
}

function SyncState() {
  const { store } = useWorkbench();
  const { status, lastErrorCode, refusedBatch } = useSyncSnapshot(store);
  const offline = status === "offline" || (status === "error" && lastErrorCode === "NETWORK_ERROR");
  const retry = () => void (status === "offline" ? store.retryNow() : store.retry()).catch(() => undefined);
  const retryLink = (
    <button type="button" className="vn-statusbar__link" onClick={retry}>
      Retry
    </button>
  );
  let content;
  if (status === "saving" || status === "loading") {
    content = (
      <>
        <Spinner size={12} /> {status === "saving" ? "Saving…" : "Loading…"}
      </>
    );
  } else if (offline) {
    content = (
      <>
        <span className="vn-statusbar__dot vn-statusbar__dot--offline" /> Offline — {retryLink}
      </>
    );
  } else if (status === "error" && refusedBatch) {
    content = <RefusedBatchState message={refusedBatch.message} operations={refusedBatch.operations} />;
  } else if (status === "error") {
    content = (
      <>
        <span className="vn-statusbar__dot vn-statusbar__dot--error" /> Sync error — {retryLink}
      </>
    );
  } else {
    content = (
      <>
        <span className="vn-statusbar__dot vn-statusbar__dot--synced" /> Synced
      </>
    );
  }
  return (
    <span className="vn-statusbar__sync" data-testid="statusbar-sync" data-status={status}>
      {content}
    </span>
  );
}

export function StatusBar() {
  const { appVersion } = useWorkbench();
  const consoleOpen = useStore(consoleStore, (state) => state.open);
  const layout = useSettings((settings) => settings.layout);
  return (
    <footer className="vn-statusbar">
      <SyncState />
      <span className="vn-statusbar__spacer" />
      <button
        type="button"
        className="vn-statusbar__button"
        data-testid="statusbar-console"
        title={`Console (${shortcutLabel(["Mod", "Alt", "C"])})`}
        aria-pressed={consoleOpen}
        onClick={() => toggleConsole()}
      >
        Console
      </button>
      <IconButton
        data-testid="layout-toggle"
        data-layout={layout}
        label={layout === "right" ? "Show response below" : "Show response on the right"}
        icon={layout === "right" ? <PanelBottom size={14} /> : <PanelRight size={14} />}
        onClick={() => settingsActions.setLayout(layout === "right" ? "below" : "right")}
      />
      <span className="vn-statusbar__version" data-testid="statusbar-version">
        {appVersion === "" ? "" : `v${appVersion}`}
      </span>
    </footer>
  );
}
