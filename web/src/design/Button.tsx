import type { ComponentPropsWithRef, ReactNode } from "react";
import { joinClasses } from "./join-classes";
import { Spinner } from "./Spinner";
import "./Button.css";

export type ButtonVariant = "primary" | "secondary" | "ghost" | "danger";
export type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ComponentPropsWithRef<"button"> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  loading?: boolean;
  block?: boolean;
  leftIcon?: ReactNode;
}

export function Button({
  variant = "secondary",
  size = "md",
  loading = false,
  block = false,
  leftIcon,
  type = "button",
  disabled,
  className,
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      type={type}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      className={joinClasses(
        "vn-button",
        `vn-button--${variant}`,
        `vn-button--${size}`,
        block && "vn-button--block",
        loading && "vn-button--loading",
        className,
      )}
      {...rest}
    >
      {/* The label stays in the layout while loading so the button keeps its width. */}
      <span className="vn-button__label">
        {leftIcon}
        {children}
      </span>
      {loading && (
        <span className="vn-button__spinner">
          <Spinner size={14} />
        </span>
      )}
    </button>
  );
}
