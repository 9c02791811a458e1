import { useState } from "react";
import { SettingsDialog } from "../settings/SettingsDialog";
import { useShortcuts } from "../settings/useShortcuts";
import "./placeholder-screens.css";

// Screens whose features are still to come. Each one holds its route so that the guards and
// redirects around it already work.
function PlaceholderScreen({ title }: { title: string }) {
  return (
    <main className="vn-placeholder-screen">
      <h1>{title}</h1>
    </main>
  );
}

// Until the workbench takes this route, it keeps the settings dialog mounted as the workbench
// will, opened by its shortcut.
export function HomeRedirect() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  useShortcuts({ settings: () => setSettingsOpen(true) });
  return (
    <>
      <PlaceholderScreen title="Home" />
      <SettingsDialog open={settingsOpen} onOpenChange={setSettingsOpen} />
    </>
  );
}
export const WorkspaceRoute = () => <PlaceholderScreen title="Workspace" />;
