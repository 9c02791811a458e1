import type { ReactNode } from "react";
import "./EmptyState.css";

export interface EmptyStateProps {
  icon?: ReactNode;
  title: ReactNode;
  description?: ReactNode;
  action?: ReactNode;
  testId?: string;
}

export function EmptyState({ icon, title, description, action, testId }: EmptyStateProps) {
  return (
    <div className="vn-empty-state" data-testid={testId}>
      {icon && <div className="vn-empty-state__icon">{icon}</div>}
      <div className="vn-empty-state__title">{title}</div>
      {description && <div className="vn-empty-state__description">{description}</div>}
      {action && <div className="vn-empty-state__action">{action}</div>}
    </div>
  );
}
