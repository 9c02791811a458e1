import { headerNameSuggestions, type HiddenHeader, type RequestPayload } from "@velorn/shared";
import { ChevronDown, ChevronRight, Info } from "lucide-react";
import { useState } from "react";
import { KeyValueTable } from "../../design/KeyValueTable";
import { Tooltip } from "../../design/Tooltip";
import { VariableInput } from "../../editor/VariableInput";
import { useBridge } from "../../platform/bridge-context";
import { droppedByBrowser } from "./forbidden-headers";
import type { RequestUpdate } from "./request-update";
import { WarningLines } from "./WarningLines";
import "./panels.css";

export interface HeadersPanelProps {
  request: RequestPayload;
  update: RequestUpdate;
  hidden: readonly HiddenHeader[];
  warnings: readonly string[];
  readOnly?: boolean;
}

const SOURCE_NOTES: Readonly<Record<HiddenHeader["source"], string>> = {
  computed: "Calculated when the request is sent.",
  auth: "From the Authorization tab.",
  auto: "Added automatically. Override by adding the header yourself.",
};

export function HeadersPanel({ request, update, hidden, warnings, readOnly = false }: HeadersPanelProps) {
  const { canSetForbiddenHeaders } = useBridge().capabilities;
  const [expanded, setExpanded] = useState(false);
  const dropped = canSetForbiddenHeaders ? [] : droppedByBrowser(request.headers);
  const Chevron = expanded ? ChevronDown : ChevronRight;

  return (
    <div className="vn-panel vn-headers-panel" data-testid="headers-panel">
      {dropped.length > 0 && (
        <p className="vn-panel__warning" data-testid="headers-browser-dropped">
          Your browser won’t send {dropped.join(", ")}. The desktop app can.
        </p>
      )}
      <button type="button" className="vn-panel__link" data-testid="headers-hidden-toggle" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
        <Chevron size={14} aria-hidden="true" />
        {expanded ? "Hide auto-generated headers" : `${hidden.length} hidden`}
      </button>
      {expanded && (
        <table className="vn-hidden-headers" data-testid="headers-hidden">
          <tbody>
            {hidden.map((header, index) => (
              // The build may list one name twice (an auth header beside a computed one).
              <tr key={index} data-testid={`headers-hidden-${header.name.toLowerCase()}`}>
                <td className="vn-hidden-headers__info">
                  <Tooltip content={SOURCE_NOTES[header.source]}>
                    <span role="img" aria-label="About this header" tabIndex={0} className="vn-hidden-headers__icon">
                      <Info size={14} aria-hidden="true" />
                    </span>
                  </Tooltip>
                </td>
                <td className="vn-hidden-headers__name vn-mono">{header.name}</td>
                <td className="vn-hidden-headers__value vn-mono" title={header.value}>
                  {header.value}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      <WarningLines warnings={warnings} testId="request-warning" />
      <KeyValueTable
        rows={request.headers}
        onChange={(headers) => update({ headers })}
        testIdPrefix="headers"
        keySuggestions={headerNameSuggestions}
        valueInput={VariableInput}
        bulkEdit
        readOnly={readOnly}
      />
    </div>
  );
}
