import type { HttpError } from "@velorn/shared";
import { useState } from "react";
import { Banner } from "../design/Banner";
import type { ResponseState } from "../requests/response-state";
import { errorView } from "./response-errors";
import { WebLimitsDialog } from "./WebLimitsDialog";

export function ResponseErrorView({ state, error }: { state: Extract<ResponseState, { status: "done" }>; error: HttpError }) {
  const [limitsOpen, setLimitsOpen] = useState(false);
  const view = errorView(state, error);
  return (
    <div className="vn-response__error" data-testid="response-error" data-kind={error.kind}>
      <Banner tone="danger" title={view.title}>
        {view.text}
        {view.webLimits && (
          <>
            {" "}
            <button type="button" className="vn-response__link" data-testid="response-web-limits" onClick={() => setLimitsOpen(true)}>
              Web version limits
            </button>
          </>
        )}
      </Banner>
      {view.webLimits && <WebLimitsDialog open={limitsOpen} onOpenChange={setLimitsOpen} />}
    </div>
  );
}
