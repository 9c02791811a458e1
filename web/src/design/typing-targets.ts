/** Something typing edits, with the way to make a key's plain edit in it as its own handling would. */
export interface TypingTarget {
  element: HTMLElement;
  /** Makes the key's edit; false for a key that is no plain edit. */
  edit: (event: KeyboardEvent) => boolean;
}

type TypingTargetFinder = (element: Element) => TypingTarget | null;

const finders = new Set<TypingTargetFinder>();

/**
 * Makes a kind of editor known to what edits on the page's behalf. An editor's code registers itself
 * when it loads, so the page's start does not carry the code of editors no first screen shows, and
 * any editor in the document has been registered.
 */
export function registerTypingTargets(finder: TypingTargetFinder): void {
  finders.add(finder);
}

/** The registered editor that `element` belongs to, when it takes typing. */
export function registeredTypingTarget(element: Element): TypingTarget | null {
  for (const finder of finders) {
    const target = finder(element);
    if (target) return target;
  }
  return null;
}
