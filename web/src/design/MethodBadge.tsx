import { joinClasses } from "./join-classes";
import { methodColorClass } from "./method-colors";
import "./MethodBadge.css";

const SHORT_NAMES: Readonly<Record<string, string>> = { DELETE: "DEL", OPTIONS: "OPT" };

export interface MethodBadgeProps {
  method: string;
  fixedWidth?: boolean;
  short?: boolean;
}

export function MethodBadge({ method, fixedWidth = true, short = true }: MethodBadgeProps) {
  const upper = method.toUpperCase();
  return (
    <span
      className={joinClasses("vn-method-badge", fixedWidth && "vn-method-badge--fixed", methodColorClass(upper))}
      data-method={upper}
    >
      {(short && SHORT_NAMES[upper]) || upper}
    </span>
  );
}
