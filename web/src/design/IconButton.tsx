import type { ComponentPropsWithRef, ReactNode } from "react";
import { joinClasses } from "./join-classes";
import { Tooltip } from "./Tooltip";
import "./IconButton.css";

export interface IconButtonProps extends Omit<ComponentPropsWithRef<"button">, "children"> {
  label: string;
  icon: ReactNode;
  size?: "sm" | "md";
  tooltip?: boolean;
}

export function IconButton({ label, icon, size = "sm", tooltip = true, type = "button", className, ...rest }: IconButtonProps) {
  const button = (
    <button
      type={type}
      aria-label={label}
      className={joinClasses("vn-icon-button", `vn-icon-button--${size}`, className)}
      {...rest}
    >
      {icon}
    </button>
  );
  return tooltip ? <Tooltip content={label}>{button}</Tooltip> : button;
}
