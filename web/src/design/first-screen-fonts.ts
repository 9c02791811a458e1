/** The weights of the interface face that the first screens (boot, sign-in) set text in. */
export const FIRST_SCREEN_FONTS = ['400 1em "Inter"', '500 1em "Inter"', '600 1em "Inter"'] as const;

/**
 * Starts loading the first screens' weights with the page, before anything is laid out. A face loads
 * only once laid-out text asks for it, and its text is drawn in the fallback face until it comes:
 * sign-in's first frame would show the fallback, then be drawn again in the interface face.
 */
export function loadFirstScreenFonts(fonts: Pick<FontFaceSet, "load">): void {
  for (const font of FIRST_SCREEN_FONTS) fonts.load(font).catch(() => undefined);
}
