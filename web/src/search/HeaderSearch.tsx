import { Search } from "lucide-react";
import { useState } from "react";
import { isMacPlatform } from "../settings/shortcuts";
import { useShortcuts } from "../settings/use-shortcuts";
import { SearchPalette } from "./SearchPalette";

/**
 * The header's Search button and the palette it opens. The palette stays mounted while the header
 * is, so that its index follows every change of the workspace's items, open or not.
 */
export function HeaderSearch() {
  const [open, setOpen] = useState(false);
  useShortcuts({ search: () => setOpen(true) });
  return (
    <>
      <button type="button" className="vn-header__search" data-testid="header-search" onClick={() => setOpen(true)}>
        <Search size={14} aria-hidden="true" />
        <span className="vn-header__search-label">Search</span>
        <kbd className="vn-header__search-hint">{isMacPlatform() ? "⌘K" : "Ctrl K"}</kbd>
      </button>
      <SearchPalette open={open} onOpenChange={setOpen} />
    </>
  );
}
