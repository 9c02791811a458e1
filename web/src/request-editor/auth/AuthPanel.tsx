import type { RequestAuth } from "@velorn/shared";
import type { EffectiveAuth } from "../../requests/item-context";

export interface AuthPanelProps {
  auth: RequestAuth;
  onChange: (auth: RequestAuth) => void;
  /** Collections have no parent to inherit from. */
  allowInherit: boolean;
  resolved: EffectiveAuth;
  onOpenSource: (itemId: string) => void;
  readOnly: boolean;
  itemId: string;
}

/** The Authorization section of the request, collection and folder editors. */
export function AuthPanel(_props: AuthPanelProps) {
  return <div data-testid="auth-panel" />;
}
