import { useEffect, useId } from "react";

/**
 * Where the host answers a posted document with that document alone, under a policy that lets it run
 * no script, load nothing from elsewhere and stay sandboxed wherever it is loaded. A frame's own
 * document (srcdoc) cannot be used: the window's navigation guard cannot tell a frame from the window.
 */
const HTML_PREVIEW_PATH = "/preview";

/** Loads `html` into the frame named `frameName` by posting it there, so it never passes through an address. */
function postToFrame(frameName: string, html: string, document: Document): void {
  const form = document.createElement("form");
  form.method = "post";
  form.action = HTML_PREVIEW_PATH;
  form.target = frameName;
  form.acceptCharset = "utf-8";
  form.hidden = true;
  const field = document.createElement("input");
  field.type = "hidden";
  field.name = "html";
  field.value = html;
  form.append(field);
  document.body.append(form);
  try {
    form.submit();
  } finally {
    form.remove();
  }
}

/** The response's HTML in a frame that may run no script, reach no origin, send no form and navigate nothing. */
export function HtmlPreview({ html }: { html: string }) {
  const frameName = `vn-preview-${useId()}`;
  useEffect(() => postToFrame(frameName, html, window.document), [frameName, html]);
  return <iframe className="vn-response__html" name={frameName} sandbox="" title="HTML preview" data-testid="response-preview-html" />;
}
