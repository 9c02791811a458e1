/** Resolves in a later task of the page's event loop: the window may draw and take input meanwhile. */
export const nextTask = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));
