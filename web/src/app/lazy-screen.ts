import { createElement, lazy, type ComponentType } from "react";

/**
 * A screen whose code loads when it is first shown: most of the page's code belongs to a few screens,
 * and the start of the page should not wait for screens it may never open. Once the code is in, the
 * screen renders in the same pass as whatever leads to it: a lazy component suspends at its first
 * render even when its code is already loaded, and its retry comes in a later pass, while the page
 * paints what it showed before.
 */
export function lazyScreen<Name extends string>(load: () => Promise<Record<Name, ComponentType>>, name: Name): ComponentType {
  let loaded: ComponentType | undefined;
  // `loaded` is set before the lazy component resolves: a screen that suspended renders the loaded
  // code on its retry, so no screen is mounted through one and rendered through the other.
  const loadOnce = () =>
    lazy(async (): Promise<{ default: ComponentType }> => {
      try {
        loaded = (await load())[name];
      } catch (failure) {
        failedLoads.add(() => (loading = loadOnce()));
        throw failure;
      }
      return { default: loaded };
    });
  let loading = loadOnce();
  return () => createElement(loaded ?? loading);
}

// A lazy component keeps a failed load for good; each failed screen's way to load anew.
const failedLoads = new Set<() => void>();

/** Lets every screen whose code failed to load try again when it is next shown (the screen's Reload). */
export function retryFailedScreenLoads(): void {
  for (const retry of failedLoads) retry();
  failedLoads.clear();
}
