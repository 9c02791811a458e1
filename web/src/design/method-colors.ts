import { HTTP_METHODS } from "@velorn/shared";
import "./method-colors.css";

const COLOURED = new Set<string>(HTTP_METHODS);

/** The class that paints a method in its colour; methods outside the known list stay uncoloured. */
export function methodColorClass(method: string): string | undefined {
  const upper = method.toUpperCase();
  return COLOURED.has(upper) ? `vn-method-color--${upper.toLowerCase()}` : undefined;
}
