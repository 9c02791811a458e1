import type { Plugin, Rolldown } from "vite";

/** Fails the build with the fault `check` finds in the page's entry script, if any. */
function entryGuard(name: string, check: (entry: Rolldown.OutputChunk) => string | null): Plugin {
  return {
    name,
    apply: "build",
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== "chunk" || !chunk.isEntry) continue;
        const fault = check(chunk);
        if (fault !== null) this.error(fault);
      }
    },
  };
}

/**
 * Fails the build when the page's entry script carries one of these packages. The start of the page
 * parses and runs all of its entry before the first screen is drawn, and holds it in memory after;
 * these are loaded by the work that needs them (checking a reply, a key operation), and a static import
 * that slips in would bring them back to the start unnoticed.
 */
export function keepOutOfEntry(packages: readonly string[]): Plugin {
  return entryGuard("keep-out-of-entry", (entry) => {
    const carried = packages.filter((name) => Object.keys(entry.modules).some((id) => id.includes(`/node_modules/${name}/`)));
    return carried.length === 0
      ? null
      : `${entry.fileName} carries ${carried.join(", ")}, which the first screen does not need: import it where it is used, behind a dynamic import()`;
  });
}

/**
 * Fails the build when the entry script holds a character outside ASCII (the build escapes those in
 * strings and names). The web view keeps a script's source for as long as the page lives and lexes
 * it again for every function it first runs: a single character above U+00FF makes it hold and read
 * the whole entry as 16-bit text, twice the memory of the 8-bit form.
 */
export function keepEntryAscii(): Plugin {
  return entryGuard("keep-entry-ascii", (entry) => {
    const at = entry.code.search(/[^\x00-\x7f]/);
    return at < 0
      ? null
      : `${entry.fileName} holds a character outside ASCII near "${entry.code.slice(Math.max(0, at - 30), at + 10)}": escape it, or set the output's charset to "ascii"`;
  });
}
