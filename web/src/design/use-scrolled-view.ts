import { useLayoutEffect, useRef, useState, type UIEvent } from "react";

/** The band of a scrolled box the user sees, from its top; lists that draw only their rows in view read it. */
export interface ScrolledView {
  top: number;
  height: number;
}

/**
 * Follows the scrolled box given `scroller`: where it is scrolled to (through `onScroll`) and how tall
 * it is (through a resize observer). Before the box is measured it counts as 800 pixels tall.
 */
export function useScrolledView<T extends HTMLElement = HTMLDivElement>() {
  const scroller = useRef<T | null>(null);
  const [view, setView] = useState<ScrolledView>({ top: 0, height: 800 });
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => setView((current) => ({ ...current, height: element.clientHeight || current.height })));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const onScroll = (event: UIEvent<T>) => setView({ top: event.currentTarget.scrollTop, height: event.currentTarget.clientHeight || view.height });
  return { scroller, view, setView, onScroll };
}
