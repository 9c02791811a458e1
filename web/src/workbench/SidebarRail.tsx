import { Clock, FolderTree, Layers, Star } from "lucide-react";
import type { ReactNode } from "react";
import type { SidebarPanel } from "../settings/app-settings";
import { settingsActions, useSettings } from "../settings/settings-store";
import { SIDEBAR_PANELS } from "./workbench-constants";

const ICONS: Record<SidebarPanel, ReactNode> = {
  collections: <FolderTree size={20} />,
  environments: <Layers size={20} />,
  history: <Clock size={20} />,
  favourites: <Star size={20} />,
};

export function SidebarRail() {
  const current = useSettings((settings) => settings.sidebar);
  return (
    <nav className="vn-rail" aria-label="Sidebar sections">
      {SIDEBAR_PANELS.map((panel) => (
        <button
          key={panel.name}
          type="button"
          className="vn-rail__button"
          data-testid={`rail-${panel.name}`}
          aria-current={panel.name === current ? "page" : undefined}
          onClick={() => settingsActions.setSidebar(panel.name)}
        >
          {ICONS[panel.name]}
          <span className="vn-rail__label">{panel.label}</span>
        </button>
      ))}
    </nav>
  );
}
