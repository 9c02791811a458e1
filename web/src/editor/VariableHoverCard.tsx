import { Eye, EyeOff } from "lucide-react";
import { useState, type MouseEvent } from "react";
import type { VariableLookup, VariableScope } from "@velorn/shared";
import { MASKED_VALUE, NOT_IN_SCOPE_TEXT, describeVariable } from "./variable-info";
import "./variable-widgets.css";

export interface VariableHoverCardProps {
  name: string;
  lookup: VariableLookup;
  onEdit?: (scope: VariableScope) => void;
  onAdd?: (name: string) => void;
}

// Pressing a card button must leave the caret in the field the user is typing in.
const keepFocus = (event: MouseEvent) => event.preventDefault();

/** What a reference stands for; every name and value is rendered as text. */
export function VariableHoverCard({ name, lookup, onEdit, onAdd }: VariableHoverCardProps) {
  const [revealed, setRevealed] = useState(false);
  const info = describeVariable(name, lookup);
  return (
    <div className="vn-var-card" role="tooltip" data-testid="var-hover">
      <div className="vn-var-card__header">
        <span className="vn-var-card__name">{info.name}</span>
        {info.kind !== "missing" && (
          <span className="vn-var-card__scope" data-testid="var-hover-scope">
            {info.scopeLabel}
          </span>
        )}
      </div>
      {info.kind === "missing" && (
        <>
          <div className="vn-var-card__missing" data-testid="var-hover-missing">
            {NOT_IN_SCOPE_TEXT}
          </div>
          {onAdd && (
            <button type="button" className="vn-var-card__link" data-testid="var-hover-add" onMouseDown={keepFocus} onClick={() => onAdd(info.name)}>
              Add variable
            </button>
          )}
        </>
      )}
      {info.kind === "dynamic" && (
        <div className="vn-var-card__description" data-testid="var-hover-description">
          {info.description}
        </div>
      )}
      {info.kind === "user" && (
        <>
          <div className="vn-var-card__value-row">
            <span
              className={info.value === "" && (!info.secret || revealed) ? "vn-var-card__value vn-var-card__value--empty" : "vn-var-card__value"}
              data-testid="var-hover-value"
            >
              {info.secret && !revealed ? MASKED_VALUE : info.value === "" ? "(empty)" : info.value}
            </span>
            {info.secret && (
              <button
                type="button"
                className="vn-var-card__reveal"
                data-testid="var-hover-reveal"
                // Out of the Tab order, as the password eye is: a key typed on it after Tab would show the secret.
                tabIndex={-1}
                aria-label={revealed ? "Hide value" : "Show value"}
                title={revealed ? "Hide value" : "Show value"}
                onMouseDown={keepFocus}
                onClick={() => setRevealed((shown) => !shown)}
              >
                {revealed ? <EyeOff size={12} /> : <Eye size={12} />}
              </button>
            )}
          </div>
          {onEdit && (
            <button type="button" className="vn-var-card__link" data-testid="var-hover-edit" onMouseDown={keepFocus} onClick={() => onEdit(info.scope)}>
              {`Edit in ${info.scopeLabel}`}
            </button>
          )}
        </>
      )}
    </div>
  );
}
