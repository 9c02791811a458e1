import type { ComponentPropsWithRef, ComponentType } from "react";

/**
 * An input a field shows in place of its plain one, such as one that marks variable references; it
 * wraps itself in `wrapperClassName`. The caller chooses it, so that the design knows no editor.
 */
export type FieldInput = ComponentType<ComponentPropsWithRef<"input"> & { wrapperClassName?: string }>;
