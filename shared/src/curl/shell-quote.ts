// One argument for a POSIX shell.

const PLAIN_WORD = /^[A-Za-z0-9_\-./:=@%+,]+$/;

/** The text as one shell word: as it is when every character is safe, else in single quotes. */
export function shellQuote(text: string): string {
  if (PLAIN_WORD.test(text)) return text;
  return `'${text.replaceAll("'", "'\\''")}'`;
}
