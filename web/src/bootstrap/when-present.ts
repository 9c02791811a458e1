/** Calls `then` once, as soon as an element matching `selector` is inside `root`. */
export function whenPresent(root: Element, selector: string, then: () => void): void {
  if (root.querySelector(selector)) {
    then();
    return;
  }
  const observer = new MutationObserver(() => {
    if (!root.querySelector(selector)) return;
    observer.disconnect();
    then();
  });
  observer.observe(root, { childList: true, subtree: true });
}
