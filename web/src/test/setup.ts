import { cleanup, configure } from "@testing-library/react";
import { afterEach } from "vitest";
import { WAIT_BOUND_MS } from "./wait-bound";

// findBy… and waitFor wait for what they look for; their one-second default fails on a busy machine
// although the thing does appear (screens load their code when first shown). A test that waits for
// something that never comes still fails.
configure({ asyncUtilTimeout: WAIT_BOUND_MS });

// jsdom lacks a few layout and pointer APIs that the UI primitives call.
class NoLayoutResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}
// Tests of the crypto, the database and the real server run without a DOM (see their environment
// line): the crypto library refuses jsdom's byte arrays.
const hasDom = typeof Element !== "undefined";
if (hasDom) {
  globalThis.ResizeObserver ??= NoLayoutResizeObserver;
  Element.prototype.scrollIntoView ??= function scrollIntoView() {};
  Element.prototype.hasPointerCapture ??= () => false;
  Element.prototype.releasePointerCapture ??= () => {};
  // The code editor measures text ranges to place its selection and tooltips.
  Range.prototype.getClientRects ??= () => ({ length: 0, item: () => null, [Symbol.iterator]: [][Symbol.iterator] }) as unknown as DOMRectList;
  // Nor does it load fonts: the page's start asks for its first screen's faces.
  if (!("fonts" in document)) Object.defineProperty(document, "fonts", { value: { load: async () => [] }, configurable: true });
}

afterEach(() => {
  if (!hasDom) return;
  cleanup();
  localStorage.clear();
  sessionStorage.clear();
});
