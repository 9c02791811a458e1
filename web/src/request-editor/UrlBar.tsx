import type { RequestPayload } from "@velorn/shared";
import { memo, useCallback, useRef, type ClipboardEvent, type FormEvent, type MouseEvent, type Ref } from "react";
import { Button } from "../design/Button";
import { MethodSelect } from "../design/MethodSelect";
import { useToast } from "../design/Toast";
import { VariableInput } from "../editor/VariableInput";
import { CANCEL_GRACE_MS } from "./cancel-grace";
import { pasteIntoUrl } from "./curl-paste";
import type { RequestUpdate } from "./panels/request-update";
import { withUrl } from "./url-edits";
import "./request-editor.css";

export interface UrlBarProps {
  method: RequestPayload["method"];
  url: string;
  /** The request as it is now, for a pasted cURL command to go on top of. */
  readRequest: () => RequestPayload | undefined;
  update: RequestUpdate;
  /** True while the tab's send is under way: the button then cancels it. */
  sending: boolean;
  onSend: () => void;
  onCancel: () => void;
  /** The URL field, for the editor that hands it the focus. */
  urlRef?: Ref<HTMLInputElement>;
}

/** Drawn again only when what it shows or does changes, not on every keystroke elsewhere in the request. */
export const UrlBar = memo(function UrlBar({ method, url, readRequest, update, sending, onSend, onCancel, urlRef }: UrlBarProps) {
  const toast = useToast();
  const changeMethod = useCallback((method: RequestPayload["method"]) => update({ method }), [update]);

  const onPaste = (event: ClipboardEvent<HTMLInputElement>) => {
    const request = readRequest();
    if (!request) return;
    const outcome = pasteIntoUrl(request, event.clipboardData.getData("text/plain"));
    if (outcome.kind === "plain") return;
    event.preventDefault();
    if (outcome.kind === "failed") {
      toast(outcome.message, "danger");
      return;
    }
    update(outcome.request);
    toast("Imported from cURL", "success");
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!sending) onSend();
  };

  // Events carry the time the user made them, so a slow page still tells a double click from two.
  const sentAt = useRef(Number.NEGATIVE_INFINITY);
  const cancel = (event: MouseEvent) => {
    const byPointer = event.detail > 0;
    if (byPointer && event.timeStamp - sentAt.current < CANCEL_GRACE_MS) return;
    onCancel();
  };

  return (
    <form className="vn-urlbar" data-testid="request-urlbar" onSubmit={submit}>
      <MethodSelect value={method} onChange={changeMethod} testId="request-method" />
      <VariableInput
        ref={urlRef}
        className="vn-urlbar__url vn-mono"
        wrapperClassName="vn-urlbar__field"
        value={url}
        placeholder="Enter URL or paste text"
        aria-label="Request URL"
        data-testid="request-url"
        spellCheck={false}
        onChange={(event) => {
          const typed = event.target.value;
          update((current) => withUrl(current, typed));
        }}
        onPaste={onPaste}
      />
      {/* Two buttons, never one element changing type: a Cancel that ends the send re-renders as
          Send within its own click, and the click's default would then submit the form again. */}
      {sending ? (
        <Button key="cancel" size="lg" variant="secondary" data-testid="request-cancel" onClick={cancel}>
          Cancel
        </Button>
      ) : (
        <Button
          key="send"
          size="lg"
          variant="primary"
          type="submit"
          data-testid="request-send"
          onClick={(event) => {
            sentAt.current = event.timeStamp;
            // Sent from the click, the form's submission cancelled: the web view held each Send for
            // milliseconds between the click and the submit event. Enter in the URL field clicks
            // this default button too.
            event.preventDefault();
            onSend();
          }}
        >
          Send
        </Button>
      )}
    </form>
  );
});
