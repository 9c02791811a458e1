import { useLayoutEffect, useRef, useState } from "react";
import { fitUrl } from "./fit-url";

/**
 * A URL on one line of a monospaced span, fitted to the characters the span has room for; it fits
 * again when the span's width changes. Unmeasured (no layout yet) it shows the URL without its scheme.
 */
export function FittedUrl({ url, className }: { url: string; className?: string }) {
  const span = useRef<HTMLSpanElement>(null);
  const [columns, setColumns] = useState(Number.POSITIVE_INFINITY);
  useLayoutEffect(() => {
    const element = span.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      // Every character of a monospaced font is as wide as any other, the ellipsis included.
      const text = element.textContent ?? "";
      const charWidth = text.length > 0 ? element.scrollWidth / text.length : 0;
      if (charWidth > 0) setColumns(Math.max(1, Math.floor(element.clientWidth / charWidth)));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return (
    <span ref={span} className={className}>
      {fitUrl(url, columns)}
    </span>
  );
}
