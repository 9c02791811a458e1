import type { HttpResponse } from "@velorn/shared";
import { thrownMessage } from "@velorn/shared";
import type { EditorView } from "@codemirror/view";
import { Copy, Download, Search } from "lucide-react";
import { useRef, useState } from "react";
import { Banner } from "../design/Banner";
import { EmptyState } from "../design/EmptyState";
import { IconButton } from "../design/IconButton";
import { Select } from "../design/Select";
import { Spinner } from "../design/Spinner";
import { useToast } from "../design/Toast";
import { CodeEditor } from "../editor/code/CodeEditor";
import { openEditorSearch } from "../editor/code/open-editor-search";
import { useBridge } from "../platform/bridge-context";
import type { KeptBody } from "../requests/response-state";
import { shortcutLabel } from "../settings/shortcuts";
import { HtmlPreview } from "./HtmlPreview";
import { bodyModeOptions, shownBodyMode, type BodyMode, type BodyTraits } from "./body-mode";
import { prettyText, type PreparedBody } from "./prepared-body";
import { isPreviewable, isPreviewImage, LARGE_RESPONSE_BYTES, responseContentType, responseFileName } from "./response-media";
import { formatBytes } from "./response-texts";
import { useImageUrl } from "./use-image-url";
import { usePreparedBody } from "./use-prepared-body";

const MODE_LABELS: Record<BodyMode, string> = { pretty: "Pretty", raw: "Raw", preview: "Preview" };
const UNFORMATTED_NOTE = "Shown as received: this body is too large or too deeply nested to format.";

function SaveBodyButton({ response }: { response: HttpResponse }) {
  const bridge = useBridge();
  const toast = useToast();
  const save = async () => {
    try {
      if (await bridge.files.saveBytes(responseFileName(response), response.bodyBase64)) toast("Response saved", "success");
    } catch (error) {
      toast(thrownMessage(error, "Couldn't save the response"), "danger");
    }
  };
  return <IconButton label="Save response to file" icon={<Download size={14} />} data-testid="response-save" onClick={() => void save()} />;
}

function CopyBodyButton({ text }: { text: string }) {
  const toast = useToast();
  const copy = () =>
    navigator.clipboard.writeText(text).then(
      () => toast("Copied to clipboard", "success"),
      () => toast("Could not copy", "danger"),
    );
  return (
    <IconButton
      label="Copy response"
      icon={<Copy size={14} />}
      data-testid="response-copy"
      onClick={() => {
        // A page without clipboard access throws before any promise exists.
        try {
          void copy();
        } catch {
          toast("Could not copy", "danger");
        }
      }}
    />
  );
}

type TextBody = Extract<PreparedBody, { kind: "text" }>;

function BodyContent({ mode, body, response, mediaType, large, waiting, onEditor }: {
  mode: BodyMode;
  body: TextBody;
  response: HttpResponse;
  mediaType: string;
  large: boolean;
  waiting: boolean;
  onEditor: (view: EditorView) => void;
}) {
  const image = isPreviewImage(mediaType);
  const imageUrl = useImageUrl(response, mediaType, mode === "preview" && image && !waiting);
  if (mode === "preview") {
    if (waiting) return null;
    if (image) return imageUrl ? <img className="vn-response__image" src={imageUrl} alt="Response preview" data-testid="response-preview-image" /> : null;
    return <HtmlPreview html={body.text} />;
  }
  const pretty = mode === "pretty" && body.pretty !== undefined;
  // While the next answer is awaited the editor stays, empty and unnamed, for it to fill.
  return (
    <CodeEditor
      value={waiting ? "" : pretty ? prettyText(body) : body.text}
      language={pretty ? body.pretty!.language : "text"}
      readOnly
      matchBrackets={!large}
      testId={waiting ? undefined : "response-body"}
      ariaLabel="Response body"
      onReady={onEditor}
    />
  );
}

/** Says that the body shown is only what history kept of it, so a partial body never passes for the whole. */
function KeptBodyNote({ kept }: { kept: KeptBody }) {
  const title =
    kept.keptBytes === 0
      ? `History did not keep this body (${formatBytes(kept.totalBytes)})`
      : `History kept only the first ${formatBytes(kept.keptBytes)} of this ${formatBytes(kept.totalBytes)} body`;
  return <Banner tone="info" title={title} testId="response-body-kept" />;
}

/** `waiting`: a send is in flight; only the editor stays, for its answer (see `ResponseView`). */
export function ResponseBodyView({ response, kept, waiting = false }: { response: HttpResponse; kept?: KeptBody; waiting?: boolean }) {
  const body = usePreparedBody(response);
  const [chosen, setChosen] = useState<BodyMode>("pretty");
  const editor = useRef<EditorView | null>(null);
  const mediaType = responseContentType(response.headers);

  if (!body) {
    return (
      <div className="vn-response__preparing">
        <Spinner label="Reading the response body" />
      </div>
    );
  }
  if (body.kind === "binary" && !isPreviewImage(mediaType)) {
    if (waiting) return null;
    return (
      <div className="vn-response__body">
        {kept && <KeptBodyNote kept={kept} />}
        <div className="vn-response__toolbar">
          <span className="vn-response__toolbar-gap" />
          <SaveBodyButton response={response} />
        </div>
        <EmptyState title={`Binary response (${formatBytes(body.size)}) — preview not supported`} />
      </div>
    );
  }

  const text: TextBody = body.kind === "text" ? body : { kind: "text", text: "" };
  const traits: BodyTraits = {
    image: isPreviewImage(mediaType),
    previewable: isPreviewable(mediaType),
    large: response.bodySize > LARGE_RESPONSE_BYTES,
  };
  const mode = shownBodyMode(chosen, traits);
  return (
    <div className="vn-response__body">
      {!waiting && (
        <>
          {kept && <KeptBodyNote kept={kept} />}
          {traits.large && <Banner tone="warning" title="Large response — syntax highlighting disabled" />}
          {mode === "pretty" && text.pretty?.tooLarge && <Banner tone="info" title={UNFORMATTED_NOTE} testId="response-body-unformatted" />}
          <div className="vn-response__toolbar">
            <Select
              value={mode}
              onChange={setChosen}
              ariaLabel="Body format"
              testId="response-body-mode"
              options={bodyModeOptions(traits).map((value) => ({ value, label: MODE_LABELS[value], testId: `response-mode-${value}` }))}
            />
            <span className="vn-response__toolbar-gap" />
            {mode !== "preview" && (
              <IconButton
                label={`Find (${shortcutLabel(["Mod", "F"])})`}
                icon={<Search size={14} />}
                data-testid="response-find"
                onClick={() => editor.current && openEditorSearch(editor.current)}
              />
            )}
            {!traits.image && <CopyBodyButton text={text.text} />}
            <SaveBodyButton response={response} />
          </div>
        </>
      )}
      <div className="vn-response__content">
        <BodyContent
          mode={mode}
          body={text}
          response={response}
          mediaType={mediaType}
          large={traits.large}
          waiting={waiting}
          onEditor={(view) => {
            editor.current = view;
          }}
        />
      </div>
    </div>
  );
}
