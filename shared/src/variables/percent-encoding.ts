// Percent-encoding of text as UTF-8 bytes.

const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;

/** The text with every unpaired surrogate (which has no UTF-8 form) replaced by U+FFFD. */
export function wellFormed(text: string): string {
  return text.replace(LONE_SURROGATE, "\uFFFD");
}

/**
 * Every byte of the UTF-8 form as `%XX` (upper-case hexadecimal) except ASCII letters, digits and
 * `-_.!~*'()`: the set of path-variable values, query credentials and form names.
 */
export function percentEncodeComponent(text: string): string {
  return encodeURIComponent(wellFormed(text));
}
