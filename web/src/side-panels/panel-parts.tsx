import type { KeyboardEvent, ReactNode, SyntheticEvent } from "react";
import { joinClasses } from "../design/join-classes";

export interface PanelRowProps {
  testId: string;
  title?: string;
  selected?: boolean;
  disabled?: boolean;
  className?: string;
  /** Click or a plain Enter. */
  onActivate: () => void;
  /** Further keys; answers true when it handled the key. */
  onKey?: (event: KeyboardEvent<HTMLDivElement>) => boolean;
  children: ReactNode;
}

/**
 * A row of a side panel that acts as a button. It is not a `<button>` because it holds buttons of
 * its own (a star, a menu), which a button may not contain.
 */
export function PanelRow({ testId, title, selected = false, disabled = false, className, onActivate, onKey, children }: PanelRowProps) {
  return (
    <div
      role="button"
      tabIndex={0}
      data-testid={testId}
      title={title}
      aria-current={selected ? "true" : undefined}
      aria-disabled={disabled ? true : undefined}
      className={joinClasses("vn-panel-row", selected && "vn-panel-row--selected", disabled && "vn-panel-row--disabled", className)}
      onClick={onActivate}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget) return;
        // With a modifier held, Enter is a shortcut of the window (Ctrl+Enter sends), not this row's.
        if (event.key === "Enter" && !(event.ctrlKey || event.metaKey || event.altKey || event.shiftKey)) onActivate();
        else if (!onKey?.(event)) return;
        event.preventDefault();
      }}
    >
      {children}
    </div>
  );
}

const stop = (event: SyntheticEvent) => event.stopPropagation();

/** Holds a row's own controls; their clicks and keys (also from portalled menus) never reach the row. */
export function RowControls({ children }: { children: ReactNode }) {
  return (
    <span className="vn-panel-row__controls" onClick={stop} onPointerDown={stop} onKeyDown={stop}>
      {children}
    </span>
  );
}

/** What an empty panel says, with its icon above. */
export function PanelEmpty({ icon, testId, children }: { icon?: ReactNode; testId: string; children: ReactNode }) {
  return (
    <div className="vn-panel-empty" data-testid={testId}>
      {icon && <span className="vn-panel-empty__icon">{icon}</span>}
      <p className="vn-panel-empty__text">{children}</p>
    </div>
  );
}
