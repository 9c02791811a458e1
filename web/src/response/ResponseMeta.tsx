import type { HttpResponse } from "@velorn/shared";
import { BookmarkPlus } from "lucide-react";
import { IconButton } from "../design/IconButton";
import { StatusBadge } from "../design/StatusBadge";
import { useToast } from "../design/Toast";
import { Tooltip } from "../design/Tooltip";
import { useWorkbench } from "../workbench/workbench-context";
import { isDraftId, tabActions } from "../workspace/tabs-store";
import { formatBytes, formatDuration } from "./response-texts";
import { saveResponseAsExample } from "./save-as-example";

function timingLines({ totalMs, ttfbMs }: HttpResponse["timings"]): Array<[string, number]> {
  const lines: Array<[string, number]> = [];
  if (ttfbMs !== undefined) lines.push(["Time to first byte", ttfbMs], ["Download", Math.max(0, totalMs - ttfbMs)]);
  lines.push(["Total", totalMs]);
  return lines;
}

function TimingTooltip({ timings }: { timings: HttpResponse["timings"] }) {
  return (
    <dl className="vn-response__timings" data-testid="response-timing">
      {timingLines(timings).map(([label, ms]) => (
        <div key={label} className="vn-response__timing">
          <dt>{label}</dt>
          <dd>{formatDuration(ms)}</dd>
        </div>
      ))}
    </dl>
  );
}

function SaveAsExampleButton({ tabId, response }: { tabId: string; response: HttpResponse }) {
  const { store, userId, workspace } = useWorkbench();
  const toast = useToast();
  const save = () => {
    const made = saveResponseAsExample(store, tabId, response);
    if (made === "too_large") toast("This response is too large to save as an example (2 MB max).", "warning");
    else if (made) {
      tabActions.open(userId, workspace.id, made.id);
      toast("Example saved", "success");
    }
  };
  return <IconButton label="Save as example" icon={<BookmarkPlus size={14} />} data-testid="response-save-example" onClick={save} />;
}

export function ResponseMeta({ tabId, response, fromHistory }: { tabId: string; response: HttpResponse; fromHistory: boolean }) {
  const { store, canEditItems } = useWorkbench();
  const savedRequest = !isDraftId(tabId) && store.get(tabId)?.type === "request";
  return (
    <div className="vn-response__meta">
      {fromHistory && (
        <span className="vn-response__from-history" data-testid="response-from-history">
          From history
        </span>
      )}
      <StatusBadge code={response.status} text={response.statusText} testId="response-status" />
      <span className="vn-response__dot" aria-hidden="true">
        ·
      </span>
      <Tooltip content={<TimingTooltip timings={response.timings} />}>
        <span className="vn-response__figure" tabIndex={0} data-testid="response-time">
          {formatDuration(response.timings.totalMs)}
        </span>
      </Tooltip>
      <span className="vn-response__dot" aria-hidden="true">
        ·
      </span>
      <Tooltip content={`Body: ${formatBytes(response.bodySize)}, Headers: ${formatBytes(response.headersSize)}`}>
        <span className="vn-response__figure" tabIndex={0} data-testid="response-size">
          {formatBytes(response.bodySize + response.headersSize)}
        </span>
      </Tooltip>
      {canEditItems && savedRequest && <SaveAsExampleButton tabId={tabId} response={response} />}
    </div>
  );
}
