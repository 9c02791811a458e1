import { useBridge } from "../platform/bridge-context";

/** A browser host cannot read every response header; the view says so where it matters. */
export function HiddenHeadersNote() {
  const { capabilities } = useBridge();
  if (capabilities.readsAllResponseHeaders) return null;
  return (
    <p className="vn-response__note" data-testid="response-hidden-headers-note">
      Your browser hides some response headers, such as Set-Cookie.
    </p>
  );
}
