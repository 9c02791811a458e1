import { TriangleAlert } from "lucide-react";

export function WarningLines({ warnings, testId }: { warnings: readonly string[]; testId: string }) {
  return warnings.map((warning) => (
    <p key={warning} className="vn-panel__warning" data-testid={testId}>
      <TriangleAlert size={14} aria-hidden="true" />
      {warning}
    </p>
  ));
}
