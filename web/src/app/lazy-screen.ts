import { lazy, type ComponentType, type LazyExoticComponent } from "react";

/**
 * A screen whose code loads when it is first shown: most of the page's code belongs to a few screens,
 * and the start of the page should not wait for screens it may never open.
 */
export function lazyScreen<Name extends string>(
  load: () => Promise<Record<Name, ComponentType>>,
  name: Name,
): LazyExoticComponent<ComponentType> {
  return lazy(async (): Promise<{ default: ComponentType }> => ({ default: (await load())[name] }));
}
