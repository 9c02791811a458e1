// Runs front-end modules inside the real application window, for features that no screen reaches
// yet: the module is bundled from the front end's own sources and evaluated in the page, where it
// talks to the real host through the same injected bridge as the application.
import { build } from "esbuild";
import type { RunningApp } from "./app.ts";

export async function bundleForPage(entry: string): Promise<string> {
  const result = await build({
    entryPoints: [entry],
    bundle: true,
    write: false,
    format: "iife",
    platform: "browser",
    target: "es2022",
    logLevel: "silent",
    // The application's stylesheet is already in the page; components bring their imports along.
    loader: { ".css": "empty" },
    jsx: "automatic",
  });
  const [output] = result.outputFiles;
  if (!output) throw new Error(`bundling ${entry} produced nothing`);
  return output.text;
}

/** Evaluates a bundle in the app's page; its globals stay until the page reloads. */
export async function runInPage(app: RunningApp, bundle: string): Promise<void> {
  await app.session.execute(bundle);
}
