import type { Plugin } from "vite";

/**
 * Fails the build when the page's entry script carries one of these packages. The start of the page
 * parses and runs all of its entry before the first screen is drawn, and holds it in memory after;
 * these are loaded by the work that needs them (checking a reply, a key operation), and a static import
 * that slips in would bring them back to the start unnoticed.
 */
export function keepOutOfEntry(packages: readonly string[]): Plugin {
  return {
    name: "keep-out-of-entry",
    apply: "build",
    generateBundle(_options, bundle) {
      for (const chunk of Object.values(bundle)) {
        if (chunk.type !== "chunk" || !chunk.isEntry) continue;
        const carried = packages.filter((name) => Object.keys(chunk.modules).some((id) => id.includes(`/node_modules/${name}/`)));
        if (carried.length > 0) {
          this.error(`${chunk.fileName} carries ${carried.join(", ")}, which the first screen does not need: import it where it is used, behind a dynamic import()`);
        }
      }
    },
  };
}
