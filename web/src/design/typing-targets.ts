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

const afterRemoval = new WeakMap<Element, () => void>();

/**
 * Lets typing reach what a text field edits after a click took the field out of the document (its
 * section or tab closed first): the keystroke queue edits the removed field's text, then calls `write`.
 */
export function keepTypingAfterRemoval(field: Element, write: () => void): void {
  afterRemoval.set(field, write);
}

/** How a field that has left the document hands on its text; undefined when its owner gave no way. */
export function writerAfterRemoval(field: Element): (() => void) | undefined {
  return afterRemoval.get(field);
}
