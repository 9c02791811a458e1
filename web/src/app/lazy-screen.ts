import { createElement, lazy, type ComponentType } from "react";

/** A screen whose code loads when it is first shown, or earlier when asked to. */
export type LazyScreen = ComponentType & {
  /** Starts loading the screen's code now, so that showing it later need not wait for it. */
  preload(): void;
};

/**
 * A screen whose code loads when it is first shown: most of the page's code belongs to a few screens,
 * and the start of the page should not wait for screens it may never open. The code loads once; a
 * load that failed is tried again by the next one. Once the code is in, the screen renders in the
 * same pass as whatever leads to it: a lazy component suspends at its first render even when its
 * code is already loaded, and its retry comes in a later pass, while the page paints what it showed
 * before.
 */
export function lazyScreen<Name extends string>(load: () => Promise<Record<Name, ComponentType>>, name: Name): LazyScreen {
  let loaded: ComponentType | undefined;
  let loading: Promise<Record<Name, ComponentType>> | undefined;
  const loadOnce = () =>
    (loading ??= load().then(
      (module) => {
        loaded = module[name];
        return module;
      },
      (cause: unknown) => {
        loading = undefined;
        throw cause;
      },
    ));
  const Loading = lazy(async (): Promise<{ default: ComponentType }> => ({ default: (await loadOnce())[name] }));
  // `loaded` is set before the lazy component can resolve: a screen that suspended renders the
  // loaded code on its retry, so no screen is mounted through one and rendered through the other.
  const Screen = () => createElement(loaded ?? Loading);
  return Object.assign(Screen, { preload: () => void loadOnce().catch(() => undefined) });
}
