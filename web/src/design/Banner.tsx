import { CircleAlert, CircleCheck, Info, TriangleAlert } from "lucide-react";
import type { ReactNode } from "react";
import type { ToastTone } from "./tone";
import "./Banner.css";

const TONE_ICONS = { info: Info, success: CircleCheck, warning: TriangleAlert, danger: CircleAlert } as const;

export interface BannerProps {
  tone?: ToastTone;
  title?: ReactNode;
  children?: ReactNode;
  action?: ReactNode;
  testId?: string;
}

export function Banner({ tone = "info", title, children, action, testId }: BannerProps) {
  const Icon = TONE_ICONS[tone];
  return (
    <div className={`vn-banner vn-banner--${tone}`} role={tone === "danger" ? "alert" : "status"} data-testid={testId}>
      <Icon className="vn-banner__icon" size={16} aria-hidden="true" />
      <div className="vn-banner__body">
        {title && <strong className="vn-banner__title">{title}</strong>}
        {children && <div className="vn-banner__text">{children}</div>}
      </div>
      {action && <div className="vn-banner__action">{action}</div>}
    </div>
  );
}
