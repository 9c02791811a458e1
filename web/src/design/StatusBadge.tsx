import { statusTextFor, statusTone } from "./status-text";
import "./StatusBadge.css";

export interface StatusBadgeProps {
  code: number | null;
  text?: string;
  testId?: string;
}

export function StatusBadge({ code, text, testId }: StatusBadgeProps) {
  const tone = statusTone(code).replace("status.", "");
  const label = [code ?? "", code === null ? (text ?? "") : statusTextFor(code, text)].filter((part) => part !== "").join(" ");
  return (
    <span className={`vn-status-badge vn-status-badge--${tone}`} data-tone={tone} data-testid={testId}>
      {label}
    </span>
  );
}
