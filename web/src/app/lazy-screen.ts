import { lazy, type ComponentType, type LazyExoticComponent } from "react";

/** A screen whose code loads when it is first shown, or earlier when asked to. */
export type LazyScreen = LazyExoticComponent<ComponentType> & {
  /** Starts loading the screen's code now, so that showing it later need not wait for it. */
  preload(): void;
};

/**
 * A screen whose code loads when it is first shown: most of the page's code belongs to a few screens,
 * and the start of the page should not wait for screens it may never open. The code loads once; a
 * load that failed is tried again by the next one.
 */
export function lazyScreen<Name extends string>(load: () => Promise<Record<Name, ComponentType>>, name: Name): LazyScreen {
  let loading: Promise<Record<Name, ComponentType>> | undefined;
  const loadOnce = () =>
    (loading ??= load().catch((cause: unknown) => {
      loading = undefined;
      throw cause;
    }));
  const screen = lazy(async (): Promise<{ default: ComponentType }> => ({ default: (await loadOnce())[name] }));
  return Object.assign(screen, { preload: () => void loadOnce().catch(() => undefined) });
}
