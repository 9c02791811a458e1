import { useState } from "react";
import { useOpenLink } from "./use-open-link";
import { MarkdownView } from "./MarkdownView";

export const DESCRIPTION_MAX_LENGTH = 10_000;

export interface DescriptionSectionProps {
  description: string;
  onChange: (description: string) => void;
  readOnly: boolean;
}

/** The description of a collection or folder: Markdown shown as written by its authors, editable by editors. */
export function DescriptionSection({ description, onChange, readOnly }: DescriptionSectionProps) {
  const [editing, setEditing] = useState(false);
  const openLink = useOpenLink();
  const showEditor = editing && !readOnly;
  const blank = description.trim() === "";
  return (
    <section className="vn-description">
      <div className="vn-description__header">
        <span className="vn-description__label" id="description-label">
          Description
        </span>
        {!readOnly && (
          <button type="button" className="vn-description__toggle" aria-pressed={showEditor} onClick={() => setEditing((value) => !value)} data-testid="description-toggle">
            {showEditor ? "Preview" : "Edit"}
          </button>
        )}
      </div>
      {showEditor ? (
        <textarea
          className="vn-description__input"
          aria-labelledby="description-label"
          value={description}
          maxLength={DESCRIPTION_MAX_LENGTH}
          placeholder="Describe this collection or folder. Markdown is supported."
          onChange={(event) => onChange(event.target.value)}
          data-testid="description-input"
          autoFocus
        />
      ) : blank ? (
        <p className="vn-description__empty" data-testid="description-empty">
          {readOnly ? "No description." : "Add a description (Markdown supported)."}
        </p>
      ) : (
        <MarkdownView source={description} onOpenLink={openLink} testId="description-preview" />
      )}
    </section>
  );
}
