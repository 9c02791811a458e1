import { cleanup } from "@testing-library/react";
import { afterEach } from "vitest";

// Tests of the crypto and the database run in plain Node (the crypto library refuses jsdom's byte
// arrays); the rest run in jsdom.
if (typeof window !== "undefined") {
  // jsdom lacks a few layout and pointer APIs that the UI primitives call.
  class NoLayoutResizeObserver {
    observe() {}
    unobserve() {}
    disconnect() {}
  }
  globalThis.ResizeObserver ??= NoLayoutResizeObserver;
  Element.prototype.scrollIntoView ??= function scrollIntoView() {};
  Element.prototype.hasPointerCapture ??= () => false;
  Element.prototype.releasePointerCapture ??= () => {};

  afterEach(() => {
    cleanup();
    localStorage.clear();
    sessionStorage.clear();
  });
}
