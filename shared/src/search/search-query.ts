/** A search as typed: the method and collection filters taken out, the rest as free text. */
export interface ParsedSearchQuery {
  /** Upper-cased; a request passes when its method is one of them. */
  methods: string[];
  /** Lower-cased; an item passes when its collection's name begins with one of them. */
  collections: string[];
  text: string;
}

// The quoted value may lack its closing quote: while typing in:"My coll the filter already applies.
const FILTER = /(?:^|\s)(method|in):(?:"([^"]*)"?|(\S*))/gi;

export function parseSearchQuery(query: string): ParsedSearchQuery {
  const methods: string[] = [];
  const collections: string[] = [];
  const rest = query.replace(FILTER, (_match, key: string, quoted: string | undefined, bare: string | undefined) => {
    const value = (quoted ?? bare ?? "").trim();
    if (value !== "") {
      if (key.toLowerCase() === "method") methods.push(value.toUpperCase());
      else collections.push(value.toLowerCase());
    }
    return " ";
  });
  return { methods, collections, text: rest.replace(/\s+/g, " ").trim() };
}
