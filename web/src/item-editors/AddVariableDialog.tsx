import { ROW_KEY_MAX, ROW_VALUE_MAX, type VariableScope } from "@velorn/shared";
import { useState, type FormEvent } from "react";
import { Button } from "../design/Button";
import { Dialog } from "../design/Dialog";
import { Select } from "../design/Select";
import { TextField } from "../design/TextField";

export interface AddVariableTarget {
  scope: VariableScope;
  label: string;
}

export interface AddVariableDialogProps {
  name: string;
  targets: readonly AddVariableTarget[];
  onAdd: (scope: VariableScope, name: string, value: string) => void;
  onClose: () => void;
}

/** A name that a `{{name}}` reference can spell: not blank, no braces, on one line. */
export function isAddableVariableName(name: string): boolean {
  const trimmed = name.trim();
  return trimmed !== "" && !/[{}\r\n]/.test(trimmed);
}

export function AddVariableDialog({ name: initialName, targets, onAdd, onClose }: AddVariableDialogProps) {
  const [scope, setScope] = useState<VariableScope | undefined>(targets[0]?.scope);
  const [name, setName] = useState(initialName);
  const [value, setValue] = useState("");
  const ready = scope !== undefined && targets.some((target) => target.scope === scope) && isAddableVariableName(name);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!ready) return;
    onAdd(scope, name.trim(), value);
    onClose();
  };

  return (
    <Dialog
      open
      onOpenChange={(open) => !open && onClose()}
      title="Add variable"
      testId="add-variable-dialog"
      footer={
        <>
          <Button variant="ghost" onClick={onClose} data-testid="add-variable-cancel">
            Cancel
          </Button>
          <Button variant="primary" type="submit" form="add-variable-form" disabled={!ready} data-testid="add-variable-submit">
            Add
          </Button>
        </>
      }
    >
      <form id="add-variable-form" className="vn-add-variable" onSubmit={submit}>
        <div className="vn-add-variable__field">
          <span className="vn-add-variable__label" id="add-variable-to">
            Add to
          </span>
          <Select
            value={scope ?? ""}
            onChange={(next) => setScope(next as VariableScope)}
            options={targets.map((target) => ({ value: target.scope, label: target.label, testId: `add-variable-target-${target.scope}` }))}
            ariaLabel="Add to"
            testId="add-variable-target"
            width="100%"
          />
        </div>
        <TextField label="Name" value={name} onChange={(event) => setName(event.target.value)} maxLength={ROW_KEY_MAX} spellCheck={false} className="vn-mono" data-testid="add-variable-name" />
        <TextField label="Value" value={value} onChange={(event) => setValue(event.target.value)} maxLength={ROW_VALUE_MAX} spellCheck={false} autoFocus data-testid="add-variable-value" />
      </form>
    </Dialog>
  );
}
