/**
 * Calls `then` once the page's next frame has been painted. The frame callback runs just before the
 * frame is laid out and painted; a task queued from it runs once that painting is done. A hidden page
 * paints no frames, so there `then` runs at once.
 */
export function afterNextPaint(then: () => void): void {
  if (document.visibilityState === "hidden") {
    then();
    return;
  }
  requestAnimationFrame(() => setTimeout(then, 0));
}
