import { useState } from "react";
import { InlineRenameInput } from "../workbench/tree/InlineRenameInput";

export interface ItemNameButtonProps {
  name: string;
  onRename: (name: string) => void;
  disabled: boolean;
  testId: string;
}

/** The editor's title: pressing it edits the name in place. */
export function ItemNameButton({ name, onRename, disabled, testId }: ItemNameButtonProps) {
  const [renaming, setRenaming] = useState(false);
  if (renaming && !disabled) {
    return (
      <span className="vn-item-editor__rename">
        <InlineRenameInput
          initial={name}
          testId={`${testId}-input`}
          onCommit={(next) => {
            setRenaming(false);
            onRename(next);
          }}
          onCancel={() => setRenaming(false)}
        />
      </span>
    );
  }
  return (
    <button type="button" className="vn-item-editor__name" disabled={disabled} title={disabled ? undefined : "Rename"} onClick={() => setRenaming(true)} data-testid={testId}>
      {name}
    </button>
  );
}
