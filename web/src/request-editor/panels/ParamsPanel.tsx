import type { KeyValueRow, RequestPayload } from "@velorn/shared";
import { KeyValueTable } from "../../design/KeyValueTable";
import { VariableInput } from "../../editor/VariableInput";
import type { RequestUpdate } from "./request-update";
import "./panels.css";

export interface ParamsPanelProps {
  request: RequestPayload;
  /** Stores the rows and rewrites the URL's query from them. */
  setParams: (rows: KeyValueRow[]) => void;
  update: RequestUpdate;
  readOnly?: boolean;
}

export function ParamsPanel({ request, setParams, update, readOnly = false }: ParamsPanelProps) {
  return (
    <div className="vn-panel" data-testid="params-panel">
      <h3 className="vn-panel__label">Query Params</h3>
      <KeyValueTable rows={request.params} onChange={setParams} testIdPrefix="params" valueInput={VariableInput} bulkEdit readOnly={readOnly} />
      {request.pathVariables.length > 0 && (
        <>
          <h3 className="vn-panel__label">Path Variables</h3>
          {/* The rows follow the URL's :name segments, which are filled only when the request is built. */}
          <KeyValueTable
            rows={request.pathVariables}
            onChange={(pathVariables) => update({ pathVariables })}
            testIdPrefix="pathvars"
            valueInput={VariableInput}
            valuesRequired
            fixedKeys
            readOnly={readOnly}
          />
        </>
      )}
    </div>
  );
}
