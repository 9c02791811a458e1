import type { ReactNode } from "react";

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** The text with every case-insensitive occurrence of any of the terms marked. */
export function highlightTerms(text: string, terms: readonly string[]): ReactNode {
  const alternatives = terms.filter((term) => term !== "").map(escapeRegExp);
  if (alternatives.length === 0 || text === "") return text;
  // Longer terms first, so that "users" is marked whole even when "u" is also a term.
  alternatives.sort((a, b) => b.length - a.length);
  // The capturing group keeps the occurrences in split's output, at the odd positions.
  const parts = text.split(new RegExp(`(${alternatives.join("|")})`, "i"));
  return parts.map((part, at) => (at % 2 === 1 ? <mark key={at}>{part}</mark> : part));
}
