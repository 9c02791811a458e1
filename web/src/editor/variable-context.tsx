import { createContext, useContext, type ReactNode } from "react";
import type { VariableLookup, VariableScope } from "@velorn/shared";

/** What a screen that knows the variables offers to the fields inside it. */
export interface VariableContextValue {
  lookup: VariableLookup;
  onEdit?: (scope: VariableScope) => void;
  onAdd?: (name: string) => void;
}

const VariableContext = createContext<VariableContextValue | null>(null);

export function VariableContextProvider({ value, children }: { value: VariableContextValue; children: ReactNode }) {
  return <VariableContext.Provider value={value}>{children}</VariableContext.Provider>;
}

/** The surrounding variable context, or null outside one. */
export function useVariableContext(): VariableContextValue | null {
  return useContext(VariableContext);
}
